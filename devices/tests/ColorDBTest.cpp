// The controller colour tables: names both ways, the standard palette and what every palette keeps.
#include <Dax2/ColorDB.h>
#include <Dax2/Controller.h>

#include <gtest/gtest.h>

namespace {

using Orvo::Dax2::ColorDB;
using Orvo::Dax2::eColorName;
using Orvo::Dax2::s_mapColorNames;

TEST(ColorDB, NamesMapBothWays)
{
    const std::pair<eColorName, const char*> cases[] = {
        {eColorName::Red, "Red"},
        {eColorName::LightOrange, "Light Orange"},
        {eColorName::WarmYellow, "Warm Yellow"},
        {eColorName::Fuchsia, "Fuchsia"},
        {eColorName::White, "White"},
    };
    EXPECT_EQ(19u, s_mapColorNames.size());
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(text, s_mapColorNames.left.at(name));
        EXPECT_EQ(name, s_mapColorNames.right.at(text));
    }
    for (uint8_t value = 0; value < 19; ++value)
        EXPECT_EQ(1u, s_mapColorNames.left.count(static_cast<eColorName>(value))) << int(value);
    EXPECT_EQ(0u, s_mapColorNames.right.count("Gray"));
}

TEST(ColorDB, StandardPaletteHoldsHalfDimAndFullShades)
{
    struct Case {
        eColorName name;
        uint32_t half, dim, full;
    };
    const Case cases[] = {
        {eColorName::Red, 0xFF7F0000, 0xFF190000, 0xFFFF0000},
        {eColorName::Orange, 0xFF7F1E05, 0xFF190601, 0xFFFF6E41},
        {eColorName::Turquoise, 0xFF00287F, 0xFF000819, 0xFF00CAFF},
        {eColorName::Plum, 0xFF0F007F, 0xFF030019, 0xFF4232D2},
        {eColorName::Grey, 0xFF404040, 0xFF0D0D0D, 0xFF5A5A5A},
        {eColorName::White, 0xFF7F7F7F, 0xFF191919, 0xFFFFFFFF},
    };
    const auto& palette = ColorDB::s_arrDeviceToColors[0];
    for (const Case& c : cases) {
        EXPECT_EQ(c.half, palette[c.name].half) << s_mapColorNames.left.at(c.name);
        EXPECT_EQ(c.dim, palette[c.name].dim) << s_mapColorNames.left.at(c.name);
        EXPECT_EQ(c.full, palette[c.name].full) << s_mapColorNames.left.at(c.name);
    }
}

TEST(ColorDB, EveryPaletteKeepsBlackWhiteAndDarkHalfShades)
{
    for (const auto& palette : ColorDB::s_arrDeviceToColors) {
        const auto& black = palette[eColorName::Black];
        EXPECT_EQ(0xFF000000u, black.half);
        EXPECT_EQ(0xFF000000u, black.dim);
        EXPECT_EQ(0xFF000000u, black.full);
        EXPECT_EQ(0xFFFFFFFFu, palette[eColorName::White].full);
        for (const auto& tuple : palette.colors)
            for (int shift : {0, 8, 16})
                EXPECT_LE((tuple.half >> shift) & 0xFF, 0x7Fu);
    }
}

TEST(Controller, DontCareText)
{
    EXPECT_EQ("Don't care", Orvo::Dax2::Controller::controllerIDDontCare);
}

} // namespace
