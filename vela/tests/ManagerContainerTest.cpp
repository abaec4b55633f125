// The resource manager: where resources come from, the picture and font caches, the messages of
// failed lookups, and the library's start and stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Mirra/Picture.h>
#include <OrvoTesting/ResourceMapTest.h>
#include <OrvoTesting/ScopedEnv.h>
#include <Vela/Lib.h>
#include <Vela/ManagerContainer.h>
#include <Vela/StyleSheetErrorsLogSource.h>
#include <Vosk/Application.h>
#include <Vosk/Assertion.h>
#include <Vosk/Stream.h>

using Orvo::Vela::Lib;
using Orvo::Vela::ManagerContainer;
using Orvo::Vela::StyleSheetErrorsLogSource;

namespace {

// An uncompressed, top-down true-colour TGA of w x h pixels of one colour (0xAARRGGBB).
std::string tga(int w, int h, uint32_t colour)
{
    // The 18 zeroed bytes are the whole TGA header: no id text and no colour map, so the pixels
    // follow at once. Sizes are stored low byte first, so a width of 3 becomes 03 00, and each
    // must fit in 16 bits.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(w & 0xFF);
    bytes[13] = char(w >> 8);
    bytes[14] = char(h & 0xFF);
    bytes[15] = char(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    // TGA keeps a 32-bit pixel as blue, green, red, alpha, which is the colour from its lowest
    // byte up: 0xFF102030 is written as 30 20 10 FF.
    for (int i = 0; i < w * h; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((colour >> shift) & 0xFF);
    return bytes;
}

// Points the user's data folder at m_root, collects the logged lines and pairs the library's start
// with its stop. A test calls start() before its first lookup; TearDown does the stopping, so a
// test that ends early still leaves the library down.
class Resources : public orvo_test::ResourceMapTest {
protected:
    void SetUp() override
    {
        ResourceMapTest::SetUp();
        // This folder and the application name set below together form the path that skin()
        // builds, so the three must change together.
        m_env.set("XDG_DATA_HOME", m_root.string().c_str());
        Orvo::Vosk::Application::setName("VelaResourceTest");
        // The sink captures this fixture, so it must be gone from the static list before the
        // fixture is destroyed; TearDown empties the list.
        StyleSheetErrorsLogSource::m_logSinks.push_back(
            [this](const std::string& line) { log.push_back(line); });
        m_searchBefore = Lib::s_searchSkinDirectory;
    }
    void TearDown() override
    {
        // The library stops first, while the sink and the log still exist, so a line written
        // during the stop still has somewhere to go.
        Lib::deInit();
        Lib::s_searchSkinDirectory = m_searchBefore;
        StyleSheetErrorsLogSource::m_logSinks.clear();
        ResourceMapTest::TearDown();
    }

    std::filesystem::path skin() const { return m_root / "VelaResourceTest" / "skin"; }
    void write(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the caller goes on. Binary mode keeps pixel bytes that look like line ends unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ManagerContainer& start(bool search)
    {
        // The switch must be set before the library starts looking things up, because a later
        // change has no effect on a running manager.
        Lib::setSearchSkinDirectory(search);
        Lib::init();
        return *Lib::getManagerContainer();
    }

    std::vector<std::string> log;
    orvo_test::ScopedEnv m_env;
    bool m_searchBefore = false;
};

} // namespace

TEST_F(Resources, SkinFolderInTheUsersDataFolder)
{
    write(skin() / "stylesheets" / "Main.txt", "Bar { margin: 2; }");
    write(skin() / "pictures" / "sub" / "knob.tga", tga(3, 2, 0xFF102030));
    ManagerContainer& resources = start(true);
    EXPECT_NE(resources.openStyleSheet("Main.txt"), nullptr);
    // The location is 2 when the skin folder supplies the files; the tests that do not get to use
    // one see 1.
    EXPECT_EQ(resources.getLocation(), 2);

    // A name with a slash addresses a sub-folder; the picture decodes and keeps its properties.
    Orvo::Mirra::PictureProperties properties;
    properties.setFixedLeft(1);
    properties.setHorzResizable(true);
    const auto knob = resources.getImage("sub/knob.tga", properties);
    const Orvo::Mirra::Picture* picture = knob.resolve(1.0f);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 3);
    EXPECT_EQ(picture->getData()[0], 0xFF102030u);
    EXPECT_EQ(picture->m_iFixedLeft, 1);
    EXPECT_TRUE(picture->isHorzResizable());

    // Properties that differ only in the alpha flag share the decoded picture.
    properties.setAlphaChannel(true);
    EXPECT_EQ(resources.getImage("sub/knob.tga", properties).resolve(1.0f), picture);

    // No "@2x" file: the scale-2 picture is the scaled copy, with no message for the variant.
    const Orvo::Mirra::Picture* twice = knob.resolve(2.0f);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->getWidth(), 6);
    // The message is evaluated only when the check fails, and then the log has a first line to
    // show.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(Resources, MissingPicturesAreSearchedOncePerSheetLoad)
{
    write(skin() / "stylesheets" / "Main.txt", "Bar { margin: 2; }");
    ManagerContainer& resources = start(true);
    const auto missing = resources.getImage("missing.tga", Orvo::Mirra::PictureProperties());
    // A factory with no picture for scale 1 is asked twice in one resolve, yet one line is logged:
    // the second ask already meets the remembered miss.
    EXPECT_EQ(missing.resolve(1.0f), nullptr);
    ASSERT_EQ(log.size(), 1u);
    const std::string prefix = "Vela::ManagerContainer::getResourceStream - can't find resource: ";
    EXPECT_EQ(log[0].substr(0, prefix.size()), prefix);
    EXPECT_NE(log[0].find("skin:pictures:missing.tga"), std::string::npos) << log[0];
    EXPECT_EQ(missing.resolve(1.0f), nullptr);
    EXPECT_EQ(log.size(), 1u) << "the miss is remembered";

    // The file appears; the next sheet load makes the picture searched for again.
    write(skin() / "pictures" / "missing.tga", tga(1, 1, 0xFF000000));
    // Still null although the file now exists. Opening a sheet drops the remembered miss, and the
    // same lazy picture then resolves without a new getImage call.
    EXPECT_EQ(missing.resolve(1.0f), nullptr);
    EXPECT_NE(resources.openStyleSheet("Main.txt"), nullptr);
    EXPECT_NE(missing.resolve(1.0f), nullptr);
    const std::size_t reported = log.size();

    // A font file that is not found: null each time, tried each time.
    Orvo::Mirra::Font::CreateData data;
    data.name = "absent.ttf";
    data.size = 12;
    EXPECT_EQ(resources.getFont(data), nullptr);
    EXPECT_EQ(resources.getFont(data), nullptr);
    EXPECT_EQ(log.size(), reported + 2);
}

TEST_F(Resources, WithoutTheSearchTheBundleIsAskedAndTheSwitchIsReadOnce)
{
    // The sheet lies where the search would find it, so the null results below come from the
    // switch and not from a missing file.
    write(skin() / "stylesheets" / "Main.txt", "Bar { margin: 2; }");
    ManagerContainer& resources = start(false);
    EXPECT_EQ(resources.openStyleSheet("Main.txt"), nullptr) << "no bundle in the tests";
    EXPECT_EQ(resources.getLocation(), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(
        log[0],
        "Vela::ManagerContainer::getResourceStream - warning: can't load resource Main.txt from app bundle");
    EXPECT_EQ(log[1], "Vela::ManagerContainer::getResourceStream - can't load linked resource Main.txt");
    Lib::setSearchSkinDirectory(true);
    EXPECT_EQ(resources.openStyleSheet("Main.txt"), nullptr);
    EXPECT_EQ(resources.getLocation(), 1);
}

TEST_F(Resources, WithoutTheSearchASheetComesFromTheResourceMap)
{
    write(resourceMapFolder() / "STYL" / "128.Main.txt", "Bar { margin: 2; }");
    openResourceMap();
    ManagerContainer& resources = start(false);
    auto stream = resources.openStyleSheet("Main.txt");
    ASSERT_NE(stream, nullptr);
    char bytes[3] = {};
    // The array has no room for a terminator, hence the explicit length when the string is built.
    stream->readRaw(bytes, 3);
    EXPECT_EQ(std::string(bytes, 3), "Bar");
    // The bundle is still tried first and logs its warning; the second line of the test above is
    // absent because the resource map has the sheet.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0],
        "Vela::ManagerContainer::getResourceStream - warning: can't load resource Main.txt from app bundle");
}

TEST_F(Resources, TheStartFolderIsNotSearched)
{
    // A skin folder in the folder the program runs in is not used.
    write(m_root / "run" / "skin" / "stylesheets" / "Main.txt", "Bar { margin: 2; }");
    // The working folder belongs to the whole process. The checks below are EXPECT, which do not
    // leave the test on failure, so the folder is put back.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_root / "run");
    ManagerContainer& resources = start(true);
    EXPECT_EQ(resources.openStyleSheet("Main.txt"), nullptr);
    EXPECT_EQ(resources.getLocation(), 1);
    std::filesystem::current_path(before);
}

TEST_F(Resources, DefaultFontDataAndASecondStart)
{
    ManagerContainer& resources = start(false);
    const Orvo::Mirra::Font::CreateData data = resources.getDefaultFontData();
    EXPECT_EQ(data.name, "");
    EXPECT_EQ(data.resourceNumber, 1u);
    EXPECT_EQ(data.size, 12);
    EXPECT_EQ(data.flags, 0u);
    EXPECT_EQ(data.engine, Orvo::Mirra::getSystemFontEngine().handle());

    // A second start while the library runs raises an assertion. The static flag turns it into an
    // exception the test can catch, and it is restored for later tests.
    const bool throwing = Orvo::Vosk::Assertion::s_bThrowException;
    Orvo::Vosk::Assertion::s_bThrowException = true;
    EXPECT_THROW(Lib::init(), Orvo::Vosk::Assertion::exception);
    Orvo::Vosk::Assertion::s_bThrowException = throwing;
}
