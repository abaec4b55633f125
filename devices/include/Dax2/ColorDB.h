#pragma once
// The colours the maker's controllers show on their lights: 19 named colours and, per kind of
// controller, a palette giving each named colour in three intensities. Made by static
// initialisation at program start and never changed; read them from any thread.
#include <boost/bimap.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvo::Dax2 {

enum class eColorName : uint8_t {
    Red = 0,
    Orange = 1,
    LightOrange = 2,
    WarmYellow = 3,
    Yellow = 4,
    Lime = 5,
    Green = 6,
    Mint = 7,
    Cyan = 8,
    Turquoise = 9,
    Blue = 10,
    Plum = 11,
    Violet = 12,
    Purple = 13,
    Magenta = 14,
    Fuchsia = 15,
    Black = 16,
    Grey = 17,
    White = 18,
};
constexpr size_t kColorNameCount = 19;

// Each colour name and its text ("Red", "Light Orange", ...), both ways.
using ColorNameMap = boost::bimap<eColorName, std::string>;
extern const ColorNameMap s_mapColorNames;

// One named colour in three intensities, each 0xAARRGGBB.
struct ColorRGBTuple {
    uint32_t half; // half intensity: each channel at most 0x7F
    uint32_t dim;
    uint32_t full;
};

// A colour tuple per name, in eColorName order.
struct ColorPalette {
    std::array<ColorRGBTuple, kColorNameCount> colors;

    const ColorRGBTuple& operator[](eColorName name) const { return colors[static_cast<size_t>(name)]; }
};

class ColorDB {
public:
    // One palette per kind of controller.
    static const std::array<ColorPalette, 8> s_arrDeviceToColors;
};

} // namespace Orvo::Dax2
