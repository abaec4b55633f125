#include "X11KeyboardLayout.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace orvo::platform::x11 {

using display::KeyboardLayoutModel;

namespace {

// The one UTF-16 unit of a text of one character; 0 for none, several, or one outside the BMP.
char16_t singleUnit(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    if (size == 1 && bytes[0] < 0x80)
        return bytes[0];
    if (size == 2 && (bytes[0] & 0xE0) == 0xC0 && (bytes[1] & 0xC0) == 0x80)
        return static_cast<char16_t>((bytes[0] & 0x1F) << 6 | (bytes[1] & 0x3F));
    if (size == 3 && (bytes[0] & 0xF0) == 0xE0 && (bytes[1] & 0xC0) == 0x80 && (bytes[2] & 0xC0) == 0x80)
        return static_cast<char16_t>((bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
    return 0;
}

// The modifier bits a modifier key's keysym is bound to, `fallback` when it is bound to none.
unsigned modifierOf(Display* dpy, KeySym keysym, unsigned fallback)
{
    const unsigned mask = XkbKeysymToModifiers(dpy, keysym);
    return mask ? mask : fallback;
}

std::string groupName(Display* dpy, int group)
{
    std::string name;
    XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!xkb)
        return name;
    if (XkbGetNames(dpy, XkbGroupNamesMask, xkb) == Success && xkb->names && group >= 0 &&
        group < XkbNumKbdGroups && xkb->names->groups[group] != 0) {
        if (char* text = XGetAtomName(dpy, xkb->names->groups[group])) {
            name = text;
            XFree(text);
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return name;
}

// Control keysyms Xlib types as an ASCII control character, the keypad's as its ASCII character:
// the keysym's low seven bits.
bool typesLowBits(KeySym keysym)
{
    return (keysym >= XK_BackSpace && keysym <= XK_Clear) || keysym == XK_Return || keysym == XK_Escape ||
           keysym == XK_Delete || keysym == XK_KP_Tab || keysym == XK_KP_Enter ||
           (keysym >= XK_KP_Multiply && keysym <= XK_KP_9) || keysym == XK_KP_Equal;
}

// What Xutf8LookupString of an input context types for `event`, where the keysym alone tells it:
// ASCII as Xlib types it, the code point of a Latin-1, currency or Unicode keysym, nothing for a
// function, modifier or group keysym or a vendor's. False when only an input context can tell (a
// dead key, a legacy keysym of another script). No translation to the locale's charset: that is
// what makes XLookupString dear.
bool typedByKeysym(const XKeyEvent& event, char16_t& unit)
{
    unit = 0;
    KeySym keysym = NoSymbol;
    unsigned consumed = 0;
    if (!XkbLookupKeySym(event.display, static_cast<KeyCode>(event.keycode), event.state, &consumed,
                         &keysym) ||
        keysym == NoSymbol)
        return true;
    if ((keysym & 0xFF000000) == 0x01000000) {
        const KeySym code = keysym & 0x00FFFFFF;
        if (code < 0xA0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        unit = static_cast<char16_t>(code);
        return true;
    }
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF) ||
        (keysym >= 0x20A0 && keysym <= 0x20AC)) {
        unit = static_cast<char16_t>(keysym);
        return true;
    }
    if (typesLowBits(keysym)) {
        unit = static_cast<char16_t>(keysym & 0x7F);
        return true;
    }
    const bool deadKey = keysym >= 0xFE50 && keysym <= 0xFE8F;
    return (keysym >= 0xFE00 && keysym <= 0xFFFF && !deadKey) || keysym >= 0x10000000;
}

void copyName(char (&to)[64], const std::string& from)
{
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from.data(), std::min(from.size(), sizeof to - 1));
}

} // namespace

std::string typedText(XIC ic, XKeyEvent event)
{
    char buffer[64];
    KeySym keysym = 0;
    Status status = 0;
    const int length = ic ? Xutf8LookupString(ic, &event, buffer, sizeof buffer, &keysym, &status)
                          : XLookupString(&event, buffer, sizeof buffer, &keysym, nullptr);
    return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, int(sizeof buffer))));
}

bool describeKeyboard(Display* dpy, XIC ic, Window window, int group, KeyboardLayoutModel& layout)
{
    bool complete = true;
    layout = KeyboardLayoutModel{};
    std::string name = groupName(dpy, group);
    if (name.empty())
        name = "X keyboard";
    copyName(layout.localizedName, name);
    std::string identifier = "com.orvo.keylayout.x11.";
    for (char c : name)
        identifier += (c == ' ' || c == '(' || c == ')') ? '_' : c;
    copyName(layout.identifier, identifier);

    const unsigned level3 = modifierOf(dpy, XK_ISO_Level3_Shift, Mod5Mask);
    const unsigned numLock = modifierOf(dpy, XK_Num_Lock, Mod2Mask);
    const unsigned levels[KeyboardLayoutModel::kLevelCount] = {0, ShiftMask, level3, ShiftMask | level3};
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(dpy, &minKeycode, &maxKeycode);
    XKeyEvent event{};
    event.type = KeyPress;
    event.display = dpy;
    event.window = window;
    event.root = DefaultRootWindow(dpy);
    event.same_screen = True;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const uint16_t key = X11Display::virtualKeyCode(static_cast<unsigned>(keycode));
        if (key >= KeyboardLayoutModel::kKeyCount)
            continue;
        event.keycode = static_cast<unsigned>(keycode);
        for (int level = 0; level < KeyboardLayoutModel::kLevelCount; ++level) {
            event.state = XkbBuildCoreState(levels[level] | numLock, group);
            if (ic)
                layout.keys[key][level] = singleUnit(typedText(ic, event));
            else if (!typedByKeysym(event, layout.keys[key][level])) {
                layout.keys[key][level] = singleUnit(typedText(nullptr, event));
                complete = false;
            }
        }
    }
    return complete;
}

} // namespace orvo::platform::x11
