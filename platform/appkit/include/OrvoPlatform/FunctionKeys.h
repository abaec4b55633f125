#pragma once
// The characters of the keys whose meaning is their position, not the keyboard layout: the cursor,
// editing and function keys type the platform's function-key characters (0xF700 up, ...),
// Backspace types 0x7F, Shift+Tab the back-tab 25 and the keypad's Enter 3, whatever the layout.
// Every display back-end hands these in, so the key conversion sees the same key on each.
#include <cstdint>
#include <string>

namespace orvo::platform::display {

// The character of the key with the platform's virtual key code `keyCode` (Shift held or not), or 0
// for a key that types what the layout gives it.
constexpr char16_t fixedKeyCharacter(uint16_t keyCode, bool shift)
{
    switch (keyCode) {
    case 0x7E:
        return 0xF700; // up
    case 0x7D:
        return 0xF701; // down
    case 0x7B:
        return 0xF702; // left
    case 0x7C:
        return 0xF703; // right
    case 0x7A:
        return 0xF704; // F1
    case 0x78:
        return 0xF705;
    case 0x63:
        return 0xF706;
    case 0x76:
        return 0xF707;
    case 0x60:
        return 0xF708;
    case 0x61:
        return 0xF709;
    case 0x62:
        return 0xF70A;
    case 0x64:
        return 0xF70B;
    case 0x65:
        return 0xF70C;
    case 0x6D:
        return 0xF70D;
    case 0x67:
        return 0xF70E;
    case 0x6F:
        return 0xF70F; // F12
    case 0x72:
        return 0xF727; // insert (help)
    case 0x75:
        return 0xF728; // forward delete
    case 0x73:
        return 0xF729; // home
    case 0x77:
        return 0xF72B; // end
    case 0x74:
        return 0xF72C; // page up
    case 0x79:
        return 0xF72D; // page down
    case 0x47:
        return 0xF739; // clear
    case 0x33:
        return 0x7F; // delete (backspace)
    case 0x4C:
        return 0x03; // the keypad's enter
    case 0x30:
        return shift ? 25 : 0; // back-tab; a plain tab is the layout's
    default:
        return 0;
    }
}

// fixedKeyCharacter as UTF-8; "" for a key that types what the layout gives it.
inline std::string fixedKeyText(uint16_t keyCode, bool shift)
{
    const char16_t c = fixedKeyCharacter(keyCode, shift);
    std::string text;
    if (c == 0)
        return text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else {
        // Every other one is a function-key character, three bytes long.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

} // namespace orvo::platform::display
