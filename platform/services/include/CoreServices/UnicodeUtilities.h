#pragma once
// Unicode key translation over a keyboard layout's data (the bytes of an input source's
// kTISPropertyUnicodeKeyLayoutData).
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacTypes.h>

// The layout data; read through UCKeyTranslate only.
struct UCKeyboardLayout;

enum : UInt16 {
    kUCKeyActionDown = 0,
    kUCKeyActionUp = 1,
    kUCKeyActionAutoKey = 2,
    kUCKeyActionDisplay = 3,
};
enum : OptionBits {
    kUCKeyTranslateNoDeadKeysBit = 0,
    kUCKeyTranslateNoDeadKeysMask = 1,
};
// The modifier key state: the Carbon event modifiers shifted right by 8 (Shift 0x02, Caps Lock
// 0x04, Option 0x08, Control 0x10; Command 0x01).
enum : UInt32 {
    kUCKeyModifierCommand = 0x01,
    kUCKeyModifierShift = 0x02,
    kUCKeyModifierCapsLock = 0x04,
    kUCKeyModifierOption = 0x08,
    kUCKeyModifierControl = 0x10,
};

enum : OSStatus { kUCOutputBufferTooSmall = -25340 };

// What the key types at the modifier state. A dead key with dead keys allowed types nothing and
// sets *deadKeyState; the next key then types its composition with the dead key (or the dead key's
// own character followed by its own) and clears the state. kUCKeyActionUp types nothing. Answers
// noErr, paramErr for a null layout, a foreign layout or a key code of 128 and above, or
// kUCOutputBufferTooSmall when the text needs more than maxStringLength units.
OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, UInt16 virtualKeyCode, UInt16 keyAction,
                        UInt32 modifierKeyState, UInt32 keyboardType, OptionBits keyTranslateOptions,
                        UInt32* deadKeyState, UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[]);
