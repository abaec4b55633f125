// The controller module's static objects, made in this order: the colour names, the palettes, the
// "Don't care" controller id.
#include <Dax2/ColorDB.h>
#include <Dax2/Controller.h>

namespace Orvo::Dax2 {

namespace {

ColorNameMap makeColorNames()
{
    static const std::pair<eColorName, const char*> kNames[] = {
        {eColorName::Red, "Red"},
        {eColorName::Orange, "Orange"},
        {eColorName::LightOrange, "Light Orange"},
        {eColorName::WarmYellow, "Warm Yellow"},
        {eColorName::Yellow, "Yellow"},
        {eColorName::Lime, "Lime"},
        {eColorName::Green, "Green"},
        {eColorName::Mint, "Mint"},
        {eColorName::Cyan, "Cyan"},
        {eColorName::Turquoise, "Turquoise"},
        {eColorName::Blue, "Blue"},
        {eColorName::Plum, "Plum"},
        {eColorName::Violet, "Violet"},
        {eColorName::Purple, "Purple"},
        {eColorName::Magenta, "Magenta"},
        {eColorName::Fuchsia, "Fuchsia"},
        {eColorName::Black, "Black"},
        {eColorName::Grey, "Grey"},
        {eColorName::White, "White"},
    };
    ColorNameMap names;
    for (const auto& [name, text] : kNames)
        names.insert(ColorNameMap::value_type(name, text));
    return names;
}

// Half, dim and full shade of each colour, in eColorName order.
constexpr ColorPalette kStandardPalette{{{
    {0xFF7F0000, 0xFF190000, 0xFFFF0000}, // Red
    {0xFF7F1E05, 0xFF190601, 0xFFFF6E41}, // Orange
    {0xFF7F3200, 0xFF190A00, 0xFFFF9A12}, // Light Orange
    {0xFF7F5A00, 0xFF191200, 0xFFFFD700}, // Warm Yellow
    {0xFF7F7F00, 0xFF191900, 0xFFFFFF00}, // Yellow
    {0xFF407F00, 0xFF0D1900, 0xFFACFF2F}, // Lime
    {0xFF007F00, 0xFF001900, 0xFF00FF00}, // Green
    {0xFF007F28, 0xFF001908, 0xFF00FFAC}, // Mint
    {0xFF007F7F, 0xFF001919, 0xFF00FFFF}, // Cyan
    {0xFF00287F, 0xFF000819, 0xFF00CAFF}, // Turquoise
    {0xFF00007F, 0xFF000019, 0xFF0030FF}, // Blue
    {0xFF0F007F, 0xFF030019, 0xFF4232D2}, // Plum
    {0xFF28007F, 0xFF080019, 0xFF7430D3}, // Violet
    {0xFF40007F, 0xFF0D0019, 0xFFD232F5}, // Purple
    {0xFF7F007F, 0xFF190019, 0xFFFF00FF}, // Magenta
    {0xFF7F0028, 0xFF190008, 0xFFFF0088}, // Fuchsia
    {0xFF000000, 0xFF000000, 0xFF000000}, // Black
    {0xFF404040, 0xFF0D0D0D, 0xFF5A5A5A}, // Grey
    {0xFF7F7F7F, 0xFF191919, 0xFFFFFFFF}, // White
}}};

} // namespace

const ColorNameMap s_mapColorNames = makeColorNames();

// Every kind of controller shows the standard colours: no controller of this system has lights of
// its own tuning.
const std::array<ColorPalette, 8> ColorDB::s_arrDeviceToColors = {
    kStandardPalette, kStandardPalette, kStandardPalette, kStandardPalette,
    kStandardPalette, kStandardPalette, kStandardPalette, kStandardPalette,
};

const std::string Controller::controllerIDDontCare = "Don't care";

} // namespace Orvo::Dax2
