// Fonts, the engine's shared render caches and the glyph cache.
#include <Mirra/Font.h>
#include <Mirra/Picture.h>

#include <OrvoTesting/ResourceMapTest.h>
#include <OrvoTesting/SizesAroundCap.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <Vosk/FileName.h>
#include <Vosk/FileStream.h>

#include <boost/filesystem/path.hpp>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "SyntheticFont.h"
#include "Text/FTRenderCache.h"
#include "Text/FreeType.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Orvo::Mirra::Font;
using Orvo::Mirra::FontEngine;
using Orvo::Mirra::getSystemFontEngine;
using Orvo::Mirra::DETAIL::FTRenderCache;
using namespace mirra_test;

Font::CreateData resourceRecord(uint32_t number, int size, uint32_t flags = 0)
{
    Font::CreateData data;
    data.resourceNumber = number;
    data.size = size;
    data.flags = flags;
    data.engine = getSystemFontEngine().handle();
    return data;
}

// The file of the mapping that holds `address`, from /proc/self/maps; empty when none does or it
// maps no file (the heap, anonymous memory).
std::string fileMappedAt(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        uintptr_t from = 0;
        uintptr_t to = 0;
        char dash = 0;
        std::string permissions, offset, device, inode, path;
        fields >> std::hex >> from >> dash >> to >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (at >= from && at < to)
            return path.empty() || path[0] == '[' ? std::string() : path;
    }
    return {};
}

// The bytes the font's face reads.
const void* faceBytes(const Font& font)
{
    return font.getRenderCache() ? font.getRenderCache()->getFace()->stream->base : nullptr;
}

// A bundle whose resource map holds the default font as TTFd 7, open as the current map.
class FontResourceTest : public orvo_test::ResourceMapTest {
protected:
    void SetUp() override
    {
        ResourceMapTest::SetUp();
        orvo_test::writeTextWithFolders(resourceMapFolder() / "TTFd/7",
                                        std::string(defaultFontBytes().begin(), defaultFontBytes().end()));
        openResourceMap();
    }
};

TEST_F(FontResourceTest, LoadsByResourceNumberAndRefusesNumberZeroAndMissingOnes)
{
    Font font(resourceRecord(7, 12));
    ASSERT_NE(font.getRenderCache(), nullptr);
    EXPECT_EQ(font.getRenderCache()->getPixelSize(), 12);
    EXPECT_GT(font.getStringWidth("Channel A", -1), 0);
    EXPECT_FALSE(font.create(resourceRecord(7, 12))) << "a font is created once";

    // A style sheet's "font-family" font names no resource: it never loads through this path.
    Font::CreateData byFamily = resourceRecord(0, 12);
    byFamily.name = "DejaVu Sans";
    Font family(byFamily);
    EXPECT_EQ(family.getRenderCache(), nullptr);
    EXPECT_EQ(family.getCharHeight(), 10);
    EXPECT_EQ(family.getStringWidth("abc", -1), 0);

    Font missing;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.create(resourceRecord(8, 12)));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.getRenderCache(), nullptr);

    Font noEngine;
    Font::CreateData withoutEngine = resourceRecord(7, 12);
    withoutEngine.engine = nullptr;
    EXPECT_FALSE(noEngine.create(withoutEngine));
}

// The face reads the resource's file in place, mapped until the last font of the source goes.
TEST_F(FontResourceTest, AResourceFontReadsItsFileMapped)
{
    auto engine = std::make_unique<FontEngine>();
    Font::CreateData data = resourceRecord(7, 12);
    data.engine = engine->handle();
    auto font = std::make_unique<Font>(data);
    ASSERT_NE(font->getRenderCache(), nullptr);
    const void* bytes = faceBytes(*font);
    EXPECT_EQ(fileMappedAt(bytes), (resourceMapFolder() / "TTFd/7").string());
    EXPECT_GT(font->getStringWidth("Channel A", -1), 0);
    engine.reset();
    font.reset();
    EXPECT_EQ(fileMappedAt(bytes), "") << "the mapping goes with the font";
}

TEST_F(FontResourceTest, EqualSourceSizeAndHintingShareOneRenderCache)
{
    Font a(resourceRecord(7, 12));
    Font b(resourceRecord(7, 12, Font::kFlagBold | Font::kFlagUnderline)); // not part of the identity
    Font hinted(resourceRecord(7, 12, Font::kFlagHinting));
    Font larger(resourceRecord(7, 13));
    ASSERT_NE(a.getRenderCache(), nullptr);
    EXPECT_EQ(a.getRenderCache(), b.getRenderCache());
    EXPECT_NE(a.getRenderCache(), hinted.getRenderCache());
    EXPECT_NE(a.getRenderCache(), larger.getRenderCache());
    EXPECT_NE(hinted.getRenderCache(), nullptr);
    EXPECT_TRUE(hinted.getRenderCache()->getHinting());
    EXPECT_TRUE(b.isUnderline());

    // A cache that no font holds any more is made anew on the next request.
    FTRenderCache* shared = a.getRenderCache();
    {
        Font c(resourceRecord(7, 12));
        EXPECT_EQ(c.getRenderCache(), shared);
    }
}

TEST(FontTest, ASecondFontOfAKnownNameUsesTheBytesRegisteredFirst)
{
    Font first;
    ASSERT_TRUE(createFromBytes(first, defaultFontBytes(), "FontTest-first-bytes", 12));
    const std::vector<uint8_t> notAFont(64, 0x55);
    Font second;
    EXPECT_TRUE(createFromBytes(second, notAFont, "FontTest-first-bytes", 14));
    ASSERT_NE(second.getRenderCache(), nullptr);
    EXPECT_EQ(second.getRenderCache()->getPixelSize(), 14);

    Font unknown;
    EXPECT_FALSE(createFromBytes(unknown, notAFont, "FontTest-not-a-font", 12));
    Font empty;
    EXPECT_FALSE(createFromBytes(empty, {}, "FontTest-empty", 12));
}

// A font file is read up to its cap: one padded to the cap loads, one a byte larger (or 64 GiB,
// sparse) is refused in one line without being read.
class FontFileTest : public orvo_test::TemporaryFolderTest {};

TEST_F(FontFileTest, AFontFileLargerThanTheCapIsRefusedAndSaid)
{
    const std::filesystem::path file = m_root / "Big.ttf";
    for (const orvo_test::SizeAroundCap c : orvo_test::sizesAroundCap(Font::kMaxFileBytes)) {
        SCOPED_TRACE(c.size);
        orvo_test::writeSparseFile(file, std::string(defaultFontBytes().begin(), defaultFontBytes().end()),
                                   c.size);
        Orvo::Vosk::FileStream stream;
        ASSERT_TRUE(stream.getFileStorage().open(Orvo::Vosk::FileName(boost::filesystem::path(file.string())),
                                                 Orvo::Vosk::IStorage::eAccessRead,
                                                 Orvo::Vosk::IStorage::eLockNone));
        Font::CreateData data;
        data.name = "FontTest-capped-" + std::to_string(c.size);
        data.size = 12;
        data.engine = getSystemFontEngine().handle();
        Font font;
        testing::internal::CaptureStderr();
        EXPECT_EQ(font.create(stream, data), c.withinCap);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.withinCap ? "" : "Fonts: " + data.name + " is larger than 64 MiB: it is not read\n");
        EXPECT_EQ(font.getRenderCache() != nullptr, c.withinCap);
    }
}

// A font file is mapped, whatever its content; an empty one is no font of its own, but a source
// the engine knows keeps the bytes it was first given.
TEST_F(FontFileTest, AFontFileIsMappedAndAnEmptyOneLoadsNothingNew)
{
    const std::string fontBytes(defaultFontBytes().begin(), defaultFontBytes().end());
    Font first;
    ASSERT_TRUE(createFromBytes(first, defaultFontBytes(), "FontTest-known", 12));
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        bool mapped; // the face reads the file itself
    } cases[] = {
        {"FontTest-mapped", fontBytes, true, true},
        {"FontTest-empty-file", "", false, false},
        {"FontTest-known", "", true, false},
    };
    const std::filesystem::path file = m_root / "Font.ttf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvo_test::writeText(file, c.bytes);
        Orvo::Vosk::FileStream stream;
        ASSERT_TRUE(stream.getFileStorage().open(Orvo::Vosk::FileName(boost::filesystem::path(file.string())),
                                                 Orvo::Vosk::IStorage::eAccessRead,
                                                 Orvo::Vosk::IStorage::eLockNone));
        Font::CreateData data;
        data.name = c.name;
        data.size = 12;
        data.engine = getSystemFontEngine().handle();
        Font font;
        EXPECT_EQ(font.create(stream, data), c.loads);
        EXPECT_EQ(fileMappedAt(faceBytes(font)) == file.string(), c.mapped);
    }

    // A storage that is not open has nothing to map.
    Orvo::Vosk::FileStream closed;
    Font::CreateData data;
    data.name = "FontTest-closed";
    data.size = 12;
    data.engine = getSystemFontEngine().handle();
    Font font;
    EXPECT_FALSE(font.create(closed, data));
}

TEST(FontTest, BackingScalesRenderAtRoundedSizesAndKeepTheirCaches)
{
    struct Case {
        int size;
        float scale;
        int pixels;
    } cases[] = {{12, 2.0f, 24}, {13, 1.5f, 20}, {12, 1.0f, 12}};
    for (const Case& c : cases) {
        Font font;
        ASSERT_TRUE(createFromBytes(font, defaultFontBytes(), "FontTest-scales", c.size));
        FTRenderCache* atOne = font.getRenderCache();
        font.setBackingScaleFactor(c.scale);
        ASSERT_NE(font.getRenderCache(), nullptr) << c.scale;
        EXPECT_EQ(font.getRenderCache()->getPixelSize(), c.pixels) << c.size << " at " << c.scale;
        EXPECT_EQ(font.getBackingScaleFactor(), c.scale);
        font.setBackingScaleFactor(1.0f);
        EXPECT_EQ(font.getRenderCache(), atOne) << "an earlier scale's cache is reused";
    }

    // Selecting the current scale again changes nothing.
    Font font;
    ASSERT_TRUE(createFromBytes(font, defaultFontBytes(), "FontTest-scales", 12));
    font.setBackingScaleFactor(2.0f);
    FTRenderCache* atTwo = font.getRenderCache();
    font.setBackingScaleFactor(2.0f);
    EXPECT_EQ(font.getRenderCache(), atTwo);
    EXPECT_GT(font.getCharHeight(), 20);
}

TEST(FontTest, AGlyphThatFailsToLoadIsTheQuestionMarkCachedOnlyUnderItsOwnCode)
{
    Font font;
    ASSERT_TRUE(createFromBytes(font, defaultFontBytes(), "FontTest-fallback", 12));
    FTRenderCache* cache = font.getRenderCache();
    ASSERT_NE(cache, nullptr);
    bool questionMarkFails = false;
    cache->testFailLoading([&](char32_t c) { return c == U'X' || (questionMarkFails && c == U'?'); });

    const auto* fallback = cache->getCharBitmap(U'X');
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, cache->getCharBitmap(U'?'));
    EXPECT_EQ(cache->getGlyphCount(), 1u) << "only '?' is cached";
    EXPECT_EQ(font.getStringWidth("X", -1), font.getStringWidth("?", -1));
    EXPECT_GT(font.getStringWidth("X", -1), 0);

    // A code point the character map lacks is the font's missing glyph, not '?'.
    EXPECT_NE(cache->getCharBitmap(U'\U0010FFFD'), nullptr);
    EXPECT_NE(cache->getCharBitmap(U'\U0010FFFD'), fallback);

    Font other;
    ASSERT_TRUE(createFromBytes(other, defaultFontBytes(), "FontTest-fallback", 13));
    questionMarkFails = true;
    other.getRenderCache()->testFailLoading([](char32_t) { return true; });
    EXPECT_EQ(other.getRenderCache()->getCharBitmap(U'X'), nullptr);
    EXPECT_EQ(other.getStringWidth("XX", -1), 0);
}

TEST(FontTest, AFaceWithoutScalableOutlinesIsRefused)
{
    // A bitmap font: a valid face with a Unicode charmap, but no units per EM.
    const std::string bdf = "STARTFONT 2.1\n"
                            "FONT -orvo-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                            "SIZE 8 75 75\n"
                            "FONTBOUNDINGBOX 8 8 0 0\n"
                            "STARTPROPERTIES 4\n"
                            "FONT_ASCENT 8\n"
                            "FONT_DESCENT 0\n"
                            "CHARSET_REGISTRY \"ISO10646\"\n"
                            "CHARSET_ENCODING \"1\"\n"
                            "ENDPROPERTIES\n"
                            "CHARS 1\n"
                            "STARTCHAR A\n"
                            "ENCODING 65\n"
                            "SWIDTH 1000 0\n"
                            "DWIDTH 8 0\n"
                            "BBX 8 8 0 0\n"
                            "BITMAP\n"
                            "FF\n81\n81\n81\n81\n81\n81\nFF\n"
                            "ENDCHAR\n"
                            "ENDFONT\n";
    Font font;
    EXPECT_FALSE(createFromBytes(font, std::vector<uint8_t>(bdf.begin(), bdf.end()), "FontTest-bitmap", 8));
    EXPECT_EQ(font.getRenderCache(), nullptr);
    EXPECT_EQ(font.getCharHeight(), 10);
}

TEST(FontTest, FontsOutliveTheEngineThatMadeThem)
{
    auto engine = std::make_unique<FontEngine>();
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead,
                                   const_cast<uint8_t*>(defaultFontBytes().data()),
                                   defaultFontBytes().size());
    Font::CreateData data;
    data.name = "FontTest-outlives";
    data.size = 12;
    data.engine = engine->handle();
    Font font(stream, data);
    ASSERT_NE(font.getRenderCache(), nullptr);
    engine.reset();
    // The face still renders new glyphs: its library and bytes stay with the cache.
    EXPECT_GT(font.getStringWidth("Outlives", -1), 0);
}

TEST(FontTest, MetricsComeFromTheDesignBoundingBox)
{
    Font font;
    ASSERT_TRUE(createFromBytes(font, defaultFontBytes(), "FontTest-metrics", 12));
    const FTRenderCache* cache = font.getRenderCache();
    ASSERT_NE(cache, nullptr);
    // The line spans the font's bounding box: above the ascent, below the baseline.
    EXPECT_GT(cache->getAscent(), 0);
    EXPECT_GT(cache->getHeight(), cache->getAscent());
    EXPECT_LE(cache->getUnderlinePosition(), 0);
    EXPECT_GE(cache->getUnderlineThickness(), 1);
    EXPECT_LT(cache->getAscent() - cache->getUnderlinePosition(), cache->getHeight());
    EXPECT_EQ(font.getCharHeight(), cache->getHeight());
    EXPECT_NE(cache->getHarfBuzzFont(), nullptr);
}

// A font with a 1-bit embedded strike at 10 pixels per em (fonts/make-mono-strike-font.py): its
// "H" renders from the outline, a 6 by 7 square of full coverage, never from the strike's 11 by 9
// checkerboard of 2-byte rows.
TEST(FontTest, EmbeddedMonoBitmapsGiveWayToTheOutlines)
{
    std::ifstream in(ORVO_TEST_FONTS "/mono-strike.ttf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    for (const uint32_t flags : {0u, uint32_t(Font::kFlagHinting)}) {
        SCOPED_TRACE(flags);
        Font font;
        ASSERT_TRUE(createFromBytes(font, bytes, "FontTest-mono-strike", 10, flags));
        const FTCharBitmap* h = font.getRenderCache()->getCharBitmap(U'H');
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->advance, 8 * 64);
        EXPECT_EQ(h->width, 6);
        EXPECT_EQ(h->rows, 7);
        EXPECT_EQ(h->top, 7);
        EXPECT_EQ(h->left, 1);
        ASSERT_EQ(h->pitch, h->width);
        EXPECT_EQ(h->coverage, std::vector<uint8_t>(6 * 7, 255));

        // Drawn, it is that square and nothing else.
        Orvo::Mirra::Picture picture;
        picture.setSize(20, 20, false);
        std::fill(picture.getData(), picture.getData() + 20 * 20, 0u);
        font.renderTextMultiline(picture, {0, 0, 20, 20}, "H", 0xFFFFFFFF, 0, 0);
        EXPECT_EQ(
            std::count_if(picture.getData(), picture.getData() + 20 * 20, [](uint32_t p) { return p != 0; }),
            6 * 7);
    }
}

} // namespace
