// The current keyboard layout as an input source, and key translation over its data.
#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>

#include <cstring>

#include <OrvoPlatform/KeyboardLayoutSource.h>

using orvo::platform::display::KeyboardLayoutModel;

// The bytes of a layout's data: a mark, then the model as the back-end gave it.
struct UCKeyboardLayout {
    static constexpr uint32_t kMark = 0x4F4B4C31; // "OKL1"
    uint32_t mark;
    KeyboardLayoutModel model;
};

const CFStringRef kTISPropertyInputSourceID = CFSTR("TISPropertyInputSourceID");
const CFStringRef kTISPropertyLocalizedName = CFSTR("TISPropertyLocalizedName");
const CFStringRef kTISPropertyUnicodeKeyLayoutData = CFSTR("TISPropertyUnicodeKeyLayoutData");

namespace {

orvo::platform::services::KeyboardLayoutSource s_source = nullptr;

const KeyboardLayoutModel* currentLayout()
{
    return s_source ? s_source() : nullptr;
}

int levelOf(UInt32 modifiers, char16_t plain)
{
    bool shift = (modifiers & kUCKeyModifierShift) != 0;
    const bool letter = (plain >= 'a' && plain <= 'z') || (plain >= 0xE0 && plain <= 0xFE && plain != 0xF7);
    if ((modifiers & kUCKeyModifierCapsLock) && letter)
        shift = !shift;
    return (shift ? 1 : 0) + ((modifiers & kUCKeyModifierOption) ? 2 : 0);
}

OSStatus output(const char16_t* units, UniCharCount count, UniCharCount max, UniCharCount* actual,
                UniChar* out)
{
    if (actual)
        *actual = 0;
    if (count > max)
        return kUCOutputBufferTooSmall;
    for (UniCharCount i = 0; i < count; ++i)
        out[i] = units[i];
    if (actual)
        *actual = count;
    return noErr;
}

} // namespace

namespace orvo::platform::services {

void setKeyboardLayoutSource(KeyboardLayoutSource source)
{
    s_source = source;
}

} // namespace orvo::platform::services

TISInputSourceRef TISCopyCurrentKeyboardInputSource()
{
    const KeyboardLayoutModel* layout = currentLayout();
    if (!layout)
        return nullptr;
    UCKeyboardLayout data{UCKeyboardLayout::kMark, *layout};
    CFDataRef bytes = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&data), sizeof data);
    CFStringRef identifier = CFStringCreateWithCString(nullptr, layout->identifier, kCFStringEncodingUTF8);
    CFStringRef name = CFStringCreateWithCString(nullptr, layout->localizedName, kCFStringEncodingUTF8);
    const void* keys[] = {kTISPropertyInputSourceID, kTISPropertyLocalizedName,
                          kTISPropertyUnicodeKeyLayoutData};
    const void* values[] = {identifier, name, bytes};
    CFDictionaryRef source = CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks);
    CFRelease(bytes);
    CFRelease(identifier);
    CFRelease(name);
    return source;
}

void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef key)
{
    if (!source || !key)
        return nullptr;
    return const_cast<void*>(CFDictionaryGetValue(source, key));
}

UInt8 LMGetKbdType()
{
    const KeyboardLayoutModel* layout = currentLayout();
    return layout ? layout->keyboardType : 40;
}

OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, UInt16 virtualKeyCode, UInt16 keyAction,
                        UInt32 modifierKeyState, UInt32, OptionBits keyTranslateOptions, UInt32* deadKeyState,
                        UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[])
{
    if (actualStringLength)
        *actualStringLength = 0;
    if (!keyLayoutPtr || !deadKeyState || keyLayoutPtr->mark != UCKeyboardLayout::kMark ||
        virtualKeyCode >= KeyboardLayoutModel::kKeyCount || (maxStringLength > 0 && !unicodeString))
        return paramErr;
    if (keyAction == kUCKeyActionUp)
        return noErr;
    const KeyboardLayoutModel& layout = keyLayoutPtr->model;
    const int level = levelOf(modifierKeyState, layout.keys[virtualKeyCode][0]);
    const char16_t typed = layout.keys[virtualKeyCode][level];

    const KeyboardLayoutModel::DeadKey* dead = nullptr;
    for (int i = 0; i < layout.deadKeyCount && i < KeyboardLayoutModel::kMaxDeadKeys; ++i)
        if (layout.deadKeys[i].keyCode == virtualKeyCode && layout.deadKeys[i].level == level)
            dead = &layout.deadKeys[i];

    // A pending dead key (its index plus one) combines with this key.
    if (*deadKeyState != 0 && *deadKeyState <= layout.deadKeyCount) {
        const KeyboardLayoutModel::DeadKey& pending = layout.deadKeys[*deadKeyState - 1];
        *deadKeyState = 0;
        const char16_t own = dead ? dead->spacing : typed;
        for (int i = 0; i < pending.count && i < KeyboardLayoutModel::kMaxCompositions; ++i)
            if (pending.base[i] == own && own != 0)
                return output(&pending.composed[i], 1, maxStringLength, actualStringLength, unicodeString);
        const char16_t both[2] = {pending.spacing, own};
        return output(both, own ? 2 : 1, maxStringLength, actualStringLength, unicodeString);
    }
    *deadKeyState = 0;
    if (dead) {
        if (!(keyTranslateOptions & kUCKeyTranslateNoDeadKeysMask)) {
            *deadKeyState = static_cast<UInt32>(dead - layout.deadKeys) + 1;
            return noErr;
        }
        return output(&dead->spacing, 1, maxStringLength, actualStringLength, unicodeString);
    }
    return output(&typed, typed ? 1 : 0, maxStringLength, actualStringLength, unicodeString);
}
