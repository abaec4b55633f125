#pragma once
// Property: one style value as a style sheet declared it: the value, the property name it was
// declared for, and the unit it was written with.
//
// The value is a variant whose member is chosen by index; the indices are part of the contract:
//   0 empty (default), 1 float, 2 unsigned (a colour, 0xAARRGGBB), 3 int, 4 bool, 5 text,
//   6 font pointer, 7 point, 8 picture.
// Build a value with std::in_place_index (makeValue below), never from a bare C++ value: bool
// against text and int against unsigned would pick the wrong member.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include <Vosk/Point.h>
#include <Vosk/Symbol.h>

#include "Vela/LazyPicture.h"

namespace Orvo::Mirra {
class Font;
}

namespace Orvo::Vela {

class Property {
public:
    enum eUnit : uint32_t {
        eUnitNone = 0,       // a plain number
        eUnitPixel = 1,      // "px"
        eUnitPercent = 2,    // "%"
        eUnitBool = 3,       // true or false
        eUnitURL = 4,        // url('...'): the quoted text
        eUnitIdentifier = 5, // a bare word
        eUnitColor = 6,      // #hex, rgb(), rgba()
        eUnitFont = 7,       // built by the rule transfer
        eUnitPicture = 8,    // built by the rule transfer
        eUnitPoint = 9,      // built by the rule transfer
    };
    enum eIndex : std::size_t {
        eEmpty = 0,
        eFloat = 1,
        eUnsigned = 2,
        eInt = 3,
        eBool = 4,
        eString = 5,
        eFont = 6,
        ePoint = 7,
        ePicture = 8,
    };
    using tValue = std::variant<std::monostate, float, uint32_t, int32_t, bool, std::string,
                                const Mirra::Font*, Vosk::Point, LazyPicture>;

    template <std::size_t I, class T> static tValue makeValue(T&& value)
    {
        return tValue(std::in_place_index<I>, std::forward<T>(value));
    }

    Property() = default;
    Property(tValue value, orvo::symbol name, eUnit unit)
        : m_value(std::move(value)), m_name(name), m_eUnit(unit)
    {
    }

    // The truth reading of the value, or null when it has none: a bool gives itself; an int or
    // unsigned without unit gives value != 0; an identifier gives true for "yes" and "true" and
    // false for "no" and "false" (exact case). The pointer stays valid while the property lives.
    const bool* getBoolValue() const;

    // The member at index I, or null when the value holds another one.
    template <std::size_t I> const std::variant_alternative_t<I, tValue>* get() const
    {
        return std::get_if<I>(&m_value);
    }
    // True for the identifier "no", the language's way to set a property to nothing.
    bool isNo() const;

    tValue m_value;
    orvo::symbol m_name;
    eUnit m_eUnit = eUnitNone;
};

} // namespace Orvo::Vela
