/*
 * Fills static tables that translate virtual key codes into key codes and scan codes, with a
 * reverse map beside them. The order in init matters: the fixed keys go in first, then scan codes
 * for the remaining listed keys, and last the keyboard layout supplies characters for entries that
 * are still zero. Lookups only read the tables and do not fill them, so init has to come first.
 */
#include "Cocoa/Keys.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFLocale.h>

#include <cstring>

namespace Orvo::Mirra::DETAIL {

unsigned Keys::s_VKeyToMirra[256];
unsigned Keys::s_VKeyToMirraScan[256];
std::map<unsigned, unsigned> Keys::s_MirraToVKey;
bool Keys::s_bInit = false;

namespace {

// emplace keeps the first virtual key entered for a key code, so the order of the calls decides
// the reverse mapping when two keys share a code.
void fixed(unsigned virtualKey, unsigned key)
{
    Keys::s_VKeyToMirra[virtualKey] = key;
    Keys::s_VKeyToMirraScan[virtualKey] = key;
    Keys::s_MirraToVKey.emplace(key, virtualKey);
}

// The system locale keeps the result independent of the user's language settings. Only the first
// unit is returned, even if capitalising lengthens the text.
UniChar capitalised(UniChar unit)
{
    CFMutableStringRef s = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCharacters(s, &unit, 1);
    CFStringCapitalize(s, CFLocaleGetSystem());
    const UniChar result = CFStringGetCharacterAtIndex(s, 0);
    CFRelease(s);
    return result;
}

} // namespace

bool Keys::init()
{
    if (s_bInit)
        return true;
    // deInit leaves the arrays filled. Without this reset the layout pass would skip the old
    // nonzero entries and keep the previous layout's characters.
    std::memset(s_VKeyToMirra, 0, sizeof s_VKeyToMirra);
    std::memset(s_VKeyToMirraScan, 0, sizeof s_VKeyToMirraScan);
    const unsigned special[][2] = {{0x35, 1},  {0x33, 2},  {0x30, 3},  {0x24, 5},  {0x75, 9},
                                   {0x73, 10}, {0x77, 11}, {0x74, 12}, {0x79, 13}, {0x7E, 14},
                                   {0x7D, 15}, {0x7B, 16}, {0x7C, 17}, {0x47, 18}};
    for (const auto& e : special)
        fixed(e[0], e[1]);
    // The place in the list gives the code: 0x7A becomes 0x10001 and 0x6F, the twelfth, becomes
    // 0x1000C.
    const unsigned functionKeys[] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
    for (unsigned i = 0; i < 12; ++i)
        fixed(functionKeys[i], 0x10001 + i);
    // Listed from 0 to 9, so 0x1D becomes 0x30 and 0x19 becomes 0x39, whatever the layout puts on
    // these keys.
    const unsigned digits[] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
    for (unsigned i = 0; i < 10; ++i)
        fixed(digits[i], 0x30 + i);
    const unsigned keypad[] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    for (unsigned i = 0; i < 10; ++i)
        fixed(keypad[i], 0x800030 + i);
    const unsigned keypadOthers[][2] = {{0x41, 0x80002C}, {0x43, 0x80002A}, {0x45, 0x80002B},
                                        {0x4B, 0x80002F}, {0x4C, 0x800005}, {0x4E, 0x80002D},
                                        {0x51, 0x80003D}};
    for (const auto& e : keypadOthers)
        fixed(e[0], e[1]);
    const unsigned scanOnly[][2] = {
        {0x00, 'A'}, {0x01, 'S'}, {0x02, 'D'}, {0x03, 'F'},  {0x04, 'H'}, {0x05, 'G'}, {0x06, 'Z'},
        {0x07, 'X'}, {0x08, 'C'}, {0x09, 'V'}, {0x0A, '~'},  {0x0B, 'B'}, {0x0C, 'Q'}, {0x0D, 'W'},
        {0x0E, 'E'}, {0x0F, 'R'}, {0x10, 'Y'}, {0x11, 'T'},  {0x18, '='}, {0x1B, '-'}, {0x1E, ']'},
        {0x1F, 'O'}, {0x20, 'U'}, {0x21, '['}, {0x22, 'I'},  {0x23, 'P'}, {0x25, 'L'}, {0x26, 'J'},
        {0x27, '"'}, {0x28, 'K'}, {0x29, ';'}, {0x2A, '\\'}, {0x2B, ','}, {0x2C, '/'}, {0x2D, 'N'},
        {0x2E, 'M'}, {0x2F, '.'}, {0x31, ' '}};
    // Only the scan table is written here; the key code stays zero so that the layout pass below
    // fills it.
    for (const auto& e : scanOnly)
        s_VKeyToMirraScan[e[0]] = e[1];

    TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
    auto* data =
        source ? static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData))
               : nullptr;
    // Without layout data these keys keep key code 0 but still have their scan codes, and init
    // succeeds all the same.
    if (data) {
        auto* layout = reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data));
        for (unsigned key = 0; key < 128; ++key) {
            if (s_VKeyToMirra[key] != 0)
                continue;
            UInt32 deadKeyState = 0;
            UniChar units[10];
            UniCharCount count = 0;
            const OSStatus status =
                UCKeyTranslate(layout, static_cast<UInt16>(key), kUCKeyActionDisplay, 0, LMGetKbdType(),
                               kUCKeyTranslateNoDeadKeysMask, &deadKeyState, 10, &count, units);
            // Only a single printable unit is taken; control characters and longer sequences leave
            // the entry at zero.
            if (status == noErr && count == 1 && units[0] >= 0x20) {
                const unsigned code = capitalised(units[0]);
                s_VKeyToMirra[key] = code;
                s_MirraToVKey.emplace(code, key);
            }
        }
    }
    s_bInit = true;
    // The layout data belongs to the source, so the source is released only after the loop has
    // finished with it.
    if (source)
        CFRelease(source);
    return true;
}

void Keys::deInit()
{
    s_MirraToVKey.clear();
    s_bInit = false;
}

unsigned Keys::macOSToMirra(unsigned virtualKey, unsigned& scan)
{
    // Larger codes would index past the tables; 0 in both results means no key.
    if (virtualKey > 255) {
        scan = 0;
        return 0;
    }
    scan = s_VKeyToMirraScan[virtualKey];
    return s_VKeyToMirra[virtualKey];
}

} // namespace Orvo::Mirra::DETAIL
