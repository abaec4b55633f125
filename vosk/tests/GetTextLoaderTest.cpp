// Tests the message catalogue loader: byte orders, unknown texts, malformed and project catalogues.
#include "Vosk/GetTextLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CatalogueFixtures.h"
#include "OrvoTesting/FifoAtName.h"
#include "OrvoTesting/SizesAroundCap.h"

using namespace catalogue_test;
using Orvo::Vosk::GetTextLoader;

namespace {

std::string translate(const GetTextLoader& loader, const char* key)
{
    return loader.getLoadedText(key).str();
}

bool load(GetTextLoader& loader, const MOFile& file)
{
    std::vector<unsigned char> bytes = file.bytes();
    return loader.loadDomain(bytes.data(), bytes.size());
}

const Pairs kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"}, // the header entry
    {"Cancel", "Abbrechen"},
    {"Open Manual", "Handbuch öffnen"},
    {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)}, // plural forms
    {"menu\004Quit", "Beenden"},                                         // with a context
};

TEST(GetTextLoader, ReadsCatalogueInEitherByteOrder)
{
    for (bool bigEndian : {false, true}) {
        MOFile file(kPairs);
        file.bigEndian = bigEndian;
        GetTextLoader loader;
        ASSERT_TRUE(load(loader, file)) << bigEndian;
        EXPECT_EQ("Abbrechen", translate(loader, "Cancel"));
        EXPECT_EQ("Handbuch öffnen", translate(loader, "Open Manual"));
        EXPECT_EQ("Datei", translate(loader, "file")) << "singular text, first form";
        EXPECT_EQ("Beenden", translate(loader, "menu\004Quit")) << "context kept in the key";
        EXPECT_EQ("Quit", translate(loader, "Quit"));
        EXPECT_EQ("", translate(loader, "")) << "the header is never stored";
        EXPECT_EQ("", translate(loader, nullptr));
    }
}

TEST(GetTextLoader, UnknownTextComesBackAsTheKeyItself)
{
    GetTextLoader loader;
    const char* key = "Interface connected.";
    EXPECT_EQ(key, loader.getLoadedText(key).data());
    EXPECT_EQ(std::strlen(key), loader.getLoadedText(key).size());
}

TEST(GetTextLoader, LaterPairsReplaceEarlierOnes)
{
    GetTextLoader loader;
    ASSERT_TRUE(load(loader, MOFile(Pairs{{"Yes", "Ja"}, {"No", "Nein"}, {"Yes", "Jawohl"}})));
    EXPECT_EQ("Jawohl", translate(loader, "Yes"));
    ASSERT_TRUE(load(loader, MOFile(Pairs{{"No", "Nö"}})));
    EXPECT_EQ("Nö", translate(loader, "No"));
    EXPECT_EQ("Jawohl", translate(loader, "Yes"));
}

// Every malformed catalogue adds nothing, not even the pairs before the fault, and leaves what
// the loader held.
TEST(GetTextLoader, MalformedCatalogueAddsNothing)
{
    const Pairs pairs = {{"Cancel", "Abbrechen"}, {"Yes", "Ja"}};
    auto setWord = [](std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    const size_t secondTranslation = 28 + 16 + 8; // the second entry of the translation table
    struct Case {
        const char* what;
        std::function<void(MOFile&)> header;
        std::function<void(std::vector<unsigned char>&)> bytes;
    } cases[] = {
        {"wrong magic", [](MOFile& f) { f.magic = 0x12345678; }, {}},
        {"revision 1", [](MOFile& f) { f.revision = 1; }, {}},
        {"huge count", [](MOFile& f) { f.count = 0xFFFFFFFF; }, {}},
        {"count beyond the tables", [](MOFile& f) { f.count = 40; }, {}},
        {"source table past the end", [](MOFile& f) { f.sources = 0xFFFFFFF0; }, {}},
        {"translation table past the end", [](MOFile& f) { f.translations = 0x7FFFFFFF; }, {}},
        {"text offset past the end", {}, [&](auto& b) { setWord(b, secondTranslation + 4, 0xFFFFFFFC); }},
        {"text length past the end", {}, [&](auto& b) { setWord(b, secondTranslation, 0xFFFFFFFF); }},
        {"truncated in the tables", {}, [](auto& b) { b.resize(40); }},
        {"truncated in the last text", {}, [](auto& b) { b.resize(b.size() - 3); }},
        {"truncated in the header", {}, [](auto& b) { b.resize(10); }},
        {"empty", {}, [](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        MOFile file(pairs);
        if (c.header)
            c.header(file);
        std::vector<unsigned char> bytes = file.bytes();
        if (c.bytes)
            c.bytes(bytes);
        GetTextLoader loader;
        ASSERT_TRUE(load(loader, MOFile(Pairs{{"No", "Nein"}})));
        EXPECT_FALSE(loader.loadDomain(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ("Cancel", translate(loader, "Cancel")) << c.what;
        EXPECT_EQ("Nein", translate(loader, "No")) << c.what;
    }
    GetTextLoader loader;
    EXPECT_FALSE(loader.loadDomain(nullptr, 100));
}

TEST(GetTextLoader, ReadsTheProjectCatalogues)
{
    GetTextLoader german;
    ASSERT_TRUE(german.loadFile((compiledCatalogues() / "DEU.lproj/lib.mo").c_str()));
    ASSERT_TRUE(german.loadFile((compiledCatalogues() / "DEU.lproj/application.mo").c_str()));
    EXPECT_EQ("Abbrechen", translate(german, "Cancel"));
    EXPECT_EQ("Handbuch öffnen", translate(german, "Open Manual"));
    EXPECT_EQ("Interface verbunden.", translate(german, "Interface connected."));
    const char* twoLines =
        "Audio dropouts have been detected. This computer can not process all audio in real "
        "time.\nThis computer is most likely not suitable for realtime Audio.";
    EXPECT_NE(std::string(twoLines), translate(german, twoLines));

    GetTextLoader english;
    EXPECT_TRUE(english.loadFile((compiledCatalogues() / "ENG.lproj/lib.mo").c_str()));
    EXPECT_EQ("Cancel", translate(english, "Cancel"));
}

TEST(GetTextLoader, UnreadableFilesLoadNothing)
{
    TempFolder temp;
    std::ofstream(temp.path.string() + "/broken.mo") << "not a catalogue";
    GetTextLoader loader;
    EXPECT_FALSE(loader.loadFile((temp.path / "missing.mo").c_str()));
    EXPECT_FALSE(loader.loadFile(temp.path.c_str())) << "a folder";
    EXPECT_FALSE(loader.loadFile((temp.path / "broken.mo").c_str()));
    EXPECT_FALSE(loader.loadFile(nullptr));
    // A FIFO at the name is not waited on: the load would hang the start.
    orvo_test::FifoAtName fifo(temp.path.string() + "/fifo.mo");
    EXPECT_FALSE(loader.loadFile((temp.path / "fifo.mo").c_str()));
}

// A catalogue is read up to its cap: one padded to the cap loads, one a byte larger (or 64 GiB,
// sparse) is refused in one line without being read.
TEST(GetTextLoader, ACatalogueLargerThanTheCapIsRefusedAndSaid)
{
    TempFolder temp;
    const std::vector<unsigned char> bytes = MOFile(kPairs).bytes();
    for (const orvo_test::SizeAroundCap c : orvo_test::sizesAroundCap(GetTextLoader::kMaxCatalogueBytes)) {
        SCOPED_TRACE(c.size);
        const fs::path file = temp.path / "lib.mo";
        orvo_test::writeSparseFile(file.string(), std::string(bytes.begin(), bytes.end()), c.size);
        GetTextLoader loader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.loadFile(file.c_str()), c.withinCap);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(translate(loader, "Cancel"), c.withinCap ? "Abbrechen" : "Cancel");
        EXPECT_EQ(said, c.withinCap
                            ? ""
                            : "Translations: " + file.string() + " is larger than 16 MiB: it is not read\n");
    }
}

TEST(GetTextLoader, ALinkLoadsTheCatalogueItLeadsTo)
{
    TempFolder temp;
    fs::create_symlink(compiledCatalogues() / "DEU.lproj/lib.mo", temp.path / "lib.mo");
    GetTextLoader loader;
    ASSERT_TRUE(loader.loadFile((temp.path / "lib.mo").c_str()));
    EXPECT_EQ("Abbrechen", translate(loader, "Cancel"));
}

TEST(GetTextLoader, LocaleIdentifierFromTheFirstLetters)
{
    struct Case {
        const char* name;
        const char* code;
    } cases[] = {
        {"German", "DEU"},   {"ger", "DEU"},   {"de_AT", "DEU"},   {"DEU", "DEU"},    {"de", "DEU"},
        {"Japanese", "JPN"}, {"jp", "JPN"},    {"JPN", "JPN"},     {"French", "FRA"}, {"fr_CA", "FRA"},
        {"Italian", "ITA"},  {"ITA", "ITA"},   {"Spanish", "SPA"}, {"es-MX", "SPA"},  {"SPA", "SPA"},
        {"English", "ENG"},  {"ENG", "ENG"},   {"geo", "ENG"},     {"x", "ENG"},      {"d", "ENG"},
        {"", "ENG"},         {nullptr, "ENG"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.code, Orvo::Vosk::getLocaleIdentifier(c.name)) << (c.name ? c.name : "null");
}

// Restores the process's language after each test.
class GetTextLoaderLocale : public testing::Test {
protected:
    void SetUp() override { std::memcpy(m_saved, GetTextLoader::s_Locale, sizeof(m_saved)); }
    void TearDown() override { std::memcpy(GetTextLoader::s_Locale, m_saved, sizeof(m_saved)); }

    static std::string locale()
    {
        const char* code = GetTextLoader::s_Locale;
        if (code[0] == 1 && code[1] == 0)
            return "<none>";
        return code;
    }

private:
    char m_saved[16];
};

TEST_F(GetTextLoaderLocale, WithoutABundleTheCodeDecides)
{
    GetTextLoader::initLocale(nullptr, "Deutsch");
    EXPECT_EQ("DEU", locale());
    GetTextLoader::initLocale(nullptr, "");
    EXPECT_EQ("ENG", locale());
    GetTextLoader::initLocale(nullptr, nullptr);
    EXPECT_EQ("<none>", locale());
}

TEST_F(GetTextLoaderLocale, WithABundleAnEmptyCodeTakesItsPreferredLocalisation)
{
    TempFolder temp;
    CFBundleRef bundle = bundleAt(makeBundle(temp.path, {"DEU", "ENG"}));
    CFBundleRef bare = bundleAt(makeBundle(temp.path / "bare", {}));
    ASSERT_TRUE(bundle && bare);
    struct Case {
        CFBundleRef bundle;
        const char* lang;
        const char* code;
        const char* locale;
    } cases[] = {
        {bundle, "de_DE.UTF-8", nullptr, "DEU"}, {bundle, "de_AT", "", "DEU"},
        {bundle, "fr_FR.UTF-8", nullptr, "ENG"}, // no French: English
        {bundle, "C", nullptr, "ENG"},           {bundle, nullptr, nullptr, "ENG"},
        {bundle, "de_DE.UTF-8", "ja", "JPN"},                                           // a code wins
        {bundle, "de_DE.UTF-8", "x", "ENG"},     {bare, "de_DE.UTF-8", nullptr, "ENG"}, // no localisations
    };
    for (const Case& c : cases) {
        LocaleEnvironment environment(c.lang);
        GetTextLoader::initLocale(c.bundle, c.code);
        EXPECT_EQ(c.locale, locale()) << (c.lang ? c.lang : "no LANG") << " " << (c.code ? c.code : "null");
    }
}

TEST(GetTextLoader, LoadsTheDomainOfTheLanguageFromTheBundle)
{
    TempFolder temp;
    CFBundleRef bundle = bundleAt(makeBundle(temp.path, {"DEU", "ENG"}));
    ASSERT_TRUE(bundle);

    GetTextLoader german;
    EXPECT_TRUE(german.loadLocaleDomain(bundle, "application", "DEU"));
    EXPECT_EQ("Handbuch öffnen", translate(german, "Open Manual"));
    EXPECT_EQ("Cancel", translate(german, "Cancel")) << "a text of the other domain";

    GetTextLoader spanish, unnamed, other, none;
    EXPECT_FALSE(spanish.loadLocaleDomain(bundle, "application", "SPA"));
    EXPECT_EQ("Open Manual", translate(spanish, "Open Manual"));
    EXPECT_FALSE(unnamed.loadLocaleDomain(bundle, "application", nullptr)) << "no Resources/application.mo";
    EXPECT_FALSE(other.loadLocaleDomain(bundle, "missing", "DEU"));
    EXPECT_FALSE(none.loadLocaleDomain(nullptr, "application", "DEU"));
}

} // namespace
