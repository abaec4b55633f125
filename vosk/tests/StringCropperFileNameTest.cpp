// The file-name modes (3 to 6) with the alias map of system folders, and the shrinking modes (7 to 9)
// of StringCropper.
#include "Vosk/StringCropper.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Vosk/FileManager.h"
#include "Vosk/FileName.h"

using Orvo::Vosk::FileName;
using Orvo::Vosk::StringCropper;

namespace {

// Fake fonts. `plain`: every character 1 wide, a character of two or more bytes 2. `narrowDots`:
// every byte 10 wide but '.', which takes no room, so that a cropped path can be narrower than
// the text while the growth of its candidates stays within the width.
int plainWidth(const char* s)
{
    int width = 0;
    for (; *s != 0; ++s) {
        const auto byte = static_cast<unsigned char>(*s);
        width += byte < 0x80 ? 1 : (byte & 0xC0) == 0xC0 ? 2 : 0;
    }
    return width;
}

int plainFit(const char* s, int width)
{
    const char* p = s;
    for (int used = 0; *p != 0;) {
        const char* next = p + 1;
        while ((static_cast<unsigned char>(*next) & 0xC0) == 0x80) {
            ++next;
        }
        used += static_cast<unsigned char>(*p) < 0x80 ? 1 : 2;
        if (used > width) {
            break;
        }
        p = next;
    }
    return static_cast<int>(p - s);
}

int narrowDotsWidth(const char* s)
{
    int width = 0;
    for (; *s != 0; ++s) {
        width += *s == '.' ? 0 : 10;
    }
    return width;
}

int narrowDotsFit(const char* s, int width)
{
    const char* p = s;
    for (int used = 0; *p != 0 && used + (*p == '.' ? 0 : 10) <= width; ++p) {
        used += *p == '.' ? 0 : 10;
    }
    return static_cast<int>(p - s);
}

struct Font {
    StringCropper::tWidthCallback width;
    StringCropper::tFitCallback fit;
};
const Font kPlain{plainWidth, plainFit};
const Font kNarrowDots{narrowDotsWidth, narrowDotsFit};

StringCropper::eCropMode mode(int value)
{
    return static_cast<StringCropper::eCropMode>(value);
}

struct CropCase {
    int mode;
    const char* text;
    int width;
    const char* expected;
    const Font* font = &kPlain;
};

void PrintTo(const CropCase& c, std::ostream* os)
{
    *os << "mode " << c.mode << ", \"" << c.text << "\" at width " << c.width << " -> \"" << c.expected
        << "\"";
}

class CropCases : public testing::TestWithParam<CropCase> {};

TEST_P(CropCases, Crops)
{
    const CropCase& c = GetParam();
    const StringCropper cropper(mode(c.mode), "...");
    EXPECT_EQ(cropper.cropString(c.text, c.width, c.font->width, c.font->fit), c.expected);
}

const char* const kLongPath = "Disk:aaaaaaaaaa:bbbbbbbbbb:cccccccccc:file"; // 42 wide

INSTANTIATE_TEST_SUITE_P(
    FileName, CropCases,
    testing::Values(
        // A path that fits is kept; modes 5 and 6 drop a final ':' first.
        CropCase{3, "Disk:A:Folder:", 100, "Disk:A:Folder:"},
        CropCase{5, "Disk:A:Folder:", 100, "Disk:A:Folder"},
        CropCase{6, "Disk:A:Folder:", 100, "Disk:A:Folder"},
        CropCase{4, "Disk:A:Folder:", 100, "Disk:A:Folder:"},
        // The first candidate keeps the first and the last component; it grows tail first, then
        // head, while it stays more than 10 below the width.
        CropCase{3, kLongPath, 20, "Disk:...:file"}, CropCase{3, kLongPath, 34, "Disk:...:cccccccccc:file"},
        CropCase{3, kLongPath, 40, "Disk:aaaaaaaaaa:...:cccccccccc:file"},
        CropCase{3, "Disk:a:b:c:file", 149, "Disk:a:...:c:file", &kNarrowDots},
        // The components run out, or the next candidate is too wide: the last one that fitted.
        CropCase{3, "Disk:a:bbbbbbbbbb:c:file", 200, "Disk:a:...:c:file", &kNarrowDots},
        CropCase{3, "Disk:a:b:c:file", 139, "Disk:...:c:file", &kNarrowDots},
        // A final ':' belongs to the tail in mode 3: the first tail is ":Folder:".
        CropCase{3, "Disk:A:Folder:", 135, "Disk:...:Folder:", &kNarrowDots},
        CropCase{5, "Disk:A:Folder:", 125, "Disk:...:Folder", &kNarrowDots},
        // Prepend: one ':' only, two that are the same once a final ':' is set aside, a first
        // candidate that does not fit, a replacement wider than the width.
        CropCase{3, "Disk:file", 6, "...ile"}, CropCase{4, "Disk:file", 6, "...ile"},
        CropCase{3, "Disk:Folder:", 8, "...lder:"}, CropCase{3, "Disk:a:b:c:file", 12, "...:b:c:file"},
        CropCase{3, "Disk:a:b:c:file", 2, "le"}, CropCase{3, "no colon at all", 8, "...t all"}),
    [](const testing::TestParamInfo<CropCase>& info) { return "Case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Shrink, CropCases,
    testing::Values(
        // Mode 7: spaces, then other bytes than letters and digits, runs, vowel pairs, vowels; then cut.
        CropCase{7, "Hello  World", 12, "Hello  World"}, CropCase{7, "Hello  World", 0, ""},
        CropCase{7, "", -5, ""}, CropCase{7, "Hello  World", 10, "HelloWorld"},
        CropCase{7, "Hello  World", 9, "HeloWorld"}, CropCase{7, "Hello  World", 8, "HloWorld"},
        CropCase{7, "Hello  World", 7, "HlWrld"}, CropCase{7, "Hello  World", 5, "HlWrl"},
        CropCase{7, "Grüße aus Köln", 11, "GreausKln"}, CropCase{7, "xeieioux", 4, "xoux"},
        // A pair or a vowel at the very beginning stays.
        CropCase{7, "eix", 2, "ex"},

        // Mode 8: the same word by word, joined without spaces; words with a digit are never cut.
        CropCase{8, "the quick brown fox", 19, "the quick brown fox"},
        CropCase{8, "the quick brown fox", 16, "TheQuickBrownFox"}, CropCase{8, "aaa bbb", 4, "AaBb"},
        CropCase{8, "the quick brown fox", 11, "ThQckBrwnFx"},
        CropCase{8, "the quick brown fox", 10, "ThQckBrwFx"}, CropCase{8, "the quick brown fox", 5, "ThQcB"},
        CropCase{8, "Take12 Abcdefg", 9, "Tk12Abcdf"}, CropCase{8, "  Grüße,  aus   Köln ", 9, "GreAusKln"},
        CropCase{8, "the quick brown fox", -3, ""},

        // Mode 9 without abbreviations is mode 8.
        CropCase{9, "the quick brown fox", 19, "the quick brown fox"},
        CropCase{9, "the quick brown fox", 11, "ThQckBrwnFx"}, CropCase{9, "Take12 Abcdefg", 9, "Tk12Abcdf"},
        CropCase{9, "the quick brown fox", -3, ""}),
    [](const testing::TestParamInfo<CropCase>& info) { return "Case" + std::to_string(info.index); });

// The alias map is class-wide and never cleared; the test takes its own entries out again.
class StringCropperAlias : public testing::Test {
protected:
    void TearDown() override
    {
        for (const char* key : {"Disk:Users:me", "Disk:Users:me:Documents"}) {
            StringCropper::s_mapSymbolicFolders.erase(key);
        }
    }

    static std::string crop(int cropMode, const char* text, int width = 100)
    {
        return StringCropper(mode(cropMode), "...").cropString(text, width, plainWidth, plainFit);
    }
};

TEST_F(StringCropperAlias, ASystemFolderAtTheBeginningBecomesItsAlias)
{
    StringCropper::addAlias(FileName(std::string("Disk:Users:me:Documents:")));
    EXPECT_EQ(StringCropper::s_mapSymbolicFolders["Disk:Users:me:Documents"], "[Documents]");
    EXPECT_EQ(crop(4, "Disk:Users:me:Documents:Songs:a.wav"), "[Documents]:Songs:a.wav");
    EXPECT_EQ(crop(3, "Disk:Users:me:Documents:Songs:a.wav"), "Disk:Users:me:Documents:Songs:a.wav");

    // With the home folder as well, its shorter key comes first and wins.
    StringCropper::addAlias(FileName(std::string("Disk:Users:me:")));
    EXPECT_EQ(crop(4, "Disk:Users:me:Documents:Songs:a.wav"), "[me]:Documents:Songs:a.wav");
    EXPECT_EQ(crop(6, "Disk:Users:me:Documents:"), "[me]:Documents");
    EXPECT_EQ(crop(4, "Disk:Users:me"), "[me]");
    // The alias is cropped like any path.
    EXPECT_EQ(crop(4, "Disk:Users:me:Documents:Songs:a.wav", 18), "[me]:...:a.wav");

    // A folder stands for whole components only.
    EXPECT_EQ(crop(4, "Disk:Users:meg:a.wav"), "Disk:Users:meg:a.wav");
    EXPECT_EQ(crop(4, "Disk:Users:me.old:a.wav"), "Disk:Users:me.old:a.wav");
}

TEST_F(StringCropperAlias, FoldersWithoutAColonInsideGetNoAlias)
{
    const auto before = StringCropper::s_mapSymbolicFolders;
    StringCropper::addAlias(FileName(std::string("Disk:")));
    StringCropper::addAlias(FileName());
    EXPECT_EQ(StringCropper::s_mapSymbolicFolders, before);
}

TEST_F(StringCropperAlias, TheHomeFolderIsAliasedByItsName)
{
    FileName home;
    ASSERT_TRUE(Orvo::Vosk::getSystemFolder(-32767, 0x63757372, home, false)); // the current user's home
    std::string key = home.getVolume() + home.getDirectory();
    key.pop_back();
    if (key.find(':') == std::string::npos) {
        GTEST_SKIP() << "the home folder is a volume: " << key;
    }
    const std::string alias = "[" + key.substr(key.rfind(':') + 1) + "]";
    EXPECT_EQ(crop(4, (key + ":notes.txt").c_str(), 1000), alias + ":notes.txt");
    EXPECT_EQ(StringCropper::s_mapSymbolicFolders[key], alias);
}

} // namespace
