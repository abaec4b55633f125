#include <OrvoPlatform/HeadlessKeyboardLayouts.h>

#include <cstring>

namespace orvo::platform::headless {

namespace {

using display::KeyboardLayoutModel;

// Virtual key codes of the keys that type characters, in the order of a row-by-row listing.
struct Key {
    uint16_t code;
    char16_t plain;
    char16_t shift;
    char16_t option = 0;
    char16_t shiftOption = 0;
};

// The keys every layout here shares: the space bar and the keys that type control characters.
void addCommonKeys(KeyboardLayoutModel& model)
{
    const Key common[] = {
        {0x31, u' ', u' ', u' ', u' '},
        {0x24, u'\r', u'\r', u'\r', u'\r'},
        {0x30, u'\t', u'\t', u'\t', u'\t'},
        {0x33, 0x08, 0x08, 0x08, 0x08},
        {0x35, 0x1B, 0x1B, 0x1B, 0x1B},
        {0x4C, 0x03, 0x03, 0x03, 0x03},
        {0x41, u'.', u'.'},
        {0x43, u'*', u'*'},
        {0x45, u'+', u'+'},
        {0x4B, u'/', u'/'},
        {0x4E, u'-', u'-'},
        {0x51, u'=', u'='},
        {0x52, u'0', u'0'},
        {0x53, u'1', u'1'},
        {0x54, u'2', u'2'},
        {0x55, u'3', u'3'},
        {0x56, u'4', u'4'},
        {0x57, u'5', u'5'},
        {0x58, u'6', u'6'},
        {0x59, u'7', u'7'},
        {0x5B, u'8', u'8'},
        {0x5C, u'9', u'9'},
    };
    for (const Key& k : common) {
        model.keys[k.code][0] = k.plain;
        model.keys[k.code][1] = k.shift;
        model.keys[k.code][2] = k.option ? k.option : k.plain;
        model.keys[k.code][3] = k.shiftOption ? k.shiftOption : k.shift;
    }
}

void addKeys(KeyboardLayoutModel& model, const Key* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Key& k = keys[i];
        model.keys[k.code][0] = k.plain;
        model.keys[k.code][1] = k.shift;
        model.keys[k.code][2] = k.option;
        model.keys[k.code][3] = k.shiftOption;
    }
}

void name(KeyboardLayoutModel& model, const char* identifier, const char* localizedName)
{
    std::strncpy(model.identifier, identifier, sizeof model.identifier - 1);
    std::strncpy(model.localizedName, localizedName, sizeof model.localizedName - 1);
}

KeyboardLayoutModel makeUS()
{
    KeyboardLayoutModel model;
    name(model, "com.orvo.keylayout.US", "U.S.");
    addCommonKeys(model);
    const Key keys[] = {
        {0x00, u'a', u'A', 0xE5, 0xC5},
        {0x01, u's', u'S', 0xDF, 0xCD},
        {0x02, u'd', u'D'},
        {0x03, u'f', u'F'},
        {0x04, u'h', u'H'},
        {0x05, u'g', u'G'},
        {0x06, u'z', u'Z'},
        {0x07, u'x', u'X'},
        {0x08, u'c', u'C', 0xE7, 0xC7},
        {0x09, u'v', u'V'},
        {0x0B, u'b', u'B'},
        {0x0C, u'q', u'Q'},
        {0x0D, u'w', u'W'},
        {0x0E, u'e', u'E'},
        {0x0F, u'r', u'R'},
        {0x10, u'y', u'Y'},
        {0x11, u't', u'T'},
        {0x12, u'1', u'!'},
        {0x13, u'2', u'@'},
        {0x14, u'3', u'#'},
        {0x15, u'4', u'$'},
        {0x16, u'6', u'^'},
        {0x17, u'5', u'%'},
        {0x18, u'=', u'+'},
        {0x19, u'9', u'('},
        {0x1A, u'7', u'&'},
        {0x1B, u'-', u'_'},
        {0x1C, u'8', u'*'},
        {0x1D, u'0', u')'},
        {0x1E, u']', u'}'},
        {0x1F, u'o', u'O', 0xF8, 0xD8},
        {0x20, u'u', u'U'},
        {0x21, u'[', u'{'},
        {0x22, u'i', u'I'},
        {0x23, u'p', u'P'},
        {0x25, u'l', u'L'},
        {0x26, u'j', u'J'},
        {0x27, u'\'', u'"'},
        {0x28, u'k', u'K'},
        {0x29, u';', u':'},
        {0x2A, u'\\', u'|'},
        {0x2B, u',', u'<'},
        {0x2C, u'/', u'?'},
        {0x2D, u'n', u'N'},
        {0x2E, u'm', u'M'},
        {0x2F, u'.', u'>'},
        {0x32, u'`', u'~'},
    };
    addKeys(model, keys, sizeof keys / sizeof keys[0]);
    return model;
}

KeyboardLayoutModel makeFrench()
{
    KeyboardLayoutModel model;
    name(model, "com.orvo.keylayout.French", "French");
    addCommonKeys(model);
    const Key keys[] = {
        {0x00, u'q', u'Q'},  {0x01, u's', u'S'}, {0x02, u'd', u'D'}, {0x03, u'f', u'F'},
        {0x04, u'h', u'H'},  {0x05, u'g', u'G'}, {0x06, u'w', u'W'}, {0x07, u'x', u'X'},
        {0x08, u'c', u'C'},  {0x09, u'v', u'V'}, {0x0B, u'b', u'B'}, {0x0C, u'a', u'A', 0xE6, 0xC6},
        {0x0D, u'z', u'Z'},  {0x0E, u'e', u'E'}, {0x0F, u'r', u'R'}, {0x10, u'y', u'Y'},
        {0x11, u't', u'T'},  {0x12, u'&', u'1'}, {0x13, 0xE9, u'2'}, {0x14, u'"', u'3'},
        {0x15, u'\'', u'4'}, {0x16, 0xA7, u'6'}, {0x17, u'(', u'5'}, {0x18, u'-', u'_'},
        {0x19, 0xE7, u'9'},  {0x1A, 0xE8, u'7'}, {0x1B, u')', 0xB0}, {0x1C, u'!', u'8'},
        {0x1D, 0xE0, u'0'},  {0x1E, u'$', u'*'}, {0x1F, u'o', u'O'}, {0x20, u'u', u'U'},
        {0x21, 0, 0},        {0x22, u'i', u'I'}, {0x23, u'p', u'P'}, {0x25, u'l', u'L'},
        {0x26, u'j', u'J'},  {0x27, 0xF9, u'%'}, {0x28, u'k', u'K'}, {0x29, u'm', u'M'},
        {0x2A, u'`', 0xA3},  {0x2B, u';', u'.'}, {0x2C, u'=', u'+'}, {0x2D, u'n', u'N'},
        {0x2E, u',', u'?'},  {0x2F, u':', u'/'}, {0x32, u'<', u'>'},
    };
    addKeys(model, keys, sizeof keys / sizeof keys[0]);

    // The key right of P: circumflex, and with Shift diaeresis, both dead.
    auto dead = [&model](uint8_t level, char16_t spacing, const char16_t* base, const char16_t* composed) {
        KeyboardLayoutModel::DeadKey& d = model.deadKeys[model.deadKeyCount++];
        d.keyCode = 0x21;
        d.level = level;
        d.spacing = spacing;
        for (; base[d.count]; ++d.count) {
            d.base[d.count] = base[d.count];
            d.composed[d.count] = composed[d.count];
        }
    };
    dead(0, u'^', u"aeiouAEIOU ", u"\u00E2\u00EA\u00EE\u00F4\u00FB\u00C2\u00CA\u00CE\u00D4\u00DB^");
    dead(1, 0xA8, u"aeiouyAEIOU ",
         u"\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF\u00C4\u00CB\u00CF\u00D6\u00DC\u00A8");
    return model;
}

} // namespace

const display::KeyboardLayoutModel& usKeyboardLayout()
{
    static const KeyboardLayoutModel s_layout = makeUS();
    return s_layout;
}

const display::KeyboardLayoutModel& frenchKeyboardLayout()
{
    static const KeyboardLayoutModel s_layout = makeFrench();
    return s_layout;
}

} // namespace orvo::platform::headless
