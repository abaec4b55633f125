#pragma once
// A keyboard layout as a display back-end describes it: what each key of the platform's virtual
// key codes types at each shift level, and the dead keys. The headless back-end has built-in US and
// French tables; the X11 back-end will describe the X keyboard's layout. Plain data, copied as it
// is (the keyboard-layout services hand it out as the layout data of an input source).
#include <cstdint>

namespace orvo::platform::display {

struct KeyboardLayoutModel {
    static constexpr int kKeyCount = 128;
    // Shift levels: 0 none, 1 Shift, 2 Option, 3 Shift and Option (Caps Lock counts as Shift for
    // letters). Control and Command do not change what a key types here.
    static constexpr int kLevelCount = 4;
    static constexpr int kMaxDeadKeys = 8;
    static constexpr int kMaxCompositions = 16;

    // A key whose press types nothing but changes what the next key types.
    struct DeadKey {
        uint16_t keyCode = 0;
        uint8_t level = 0;
        char16_t spacing = 0; // typed alone, or before a key it does not combine with
        uint8_t count = 0;
        char16_t base[kMaxCompositions] = {};
        char16_t composed[kMaxCompositions] = {};
    };

    char identifier[64] = {};    // "com.orvo.keylayout.US"
    char localizedName[64] = {}; // "U.S."
    uint8_t keyboardType = 40;   // the hardware keyboard type that LMGetKbdType answers
    // One UTF-16 unit per key and level; 0: the key types nothing there (or is a dead key).
    char16_t keys[kKeyCount][kLevelCount] = {};
    DeadKey deadKeys[kMaxDeadKeys] = {};
    uint8_t deadKeyCount = 0;
};

} // namespace orvo::platform::display
