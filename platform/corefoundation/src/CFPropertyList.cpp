/*
 * Converts property lists between XML text and Core Foundation objects. XMLReader walks the bytes
 * once with a single cursor and builds objects by recursion through readValue; the first error
 * makes the whole parse return NULL, with Owned releasing what was built so far. XMLWriter
 * recurses through write, appending to one string that becomes the data only when every value
 * could be encoded. Dates are not supported in either direction. CFPreferences uses both halves,
 * and also the writer alone to test whether a value can be saved.
 */
#include <CoreFoundation/CFPropertyList.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"
#include "CFStringInternal.h"
#include "CFUnicode.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace orvo::platform::cf;

namespace {

// Limits recursion, and so stack use, on both sides. The reader accepts 256 nested containers; the
// writer starts at depth 0 and allows depth 256, enough for a value inside the innermost of them.
// It also stops the writer on a container that holds itself.
constexpr int kMaxDepth = 256;
const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Holds one reference until it is handed on with take().
class Owned {
public:
    // Takes over the caller's reference without retaining, so it is meant for the result of a
    // create call. Copying is deleted because two holders would release the same reference.
    explicit Owned(CFTypeRef cf = nullptr) : m_object(cf) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (m_object)
            CFRelease(m_object);
    }
    CFTypeRef get() const { return m_object; }
    CFTypeRef take()
    {
        CFTypeRef cf = m_object;
        // Cleared so that the destructor does not release what the caller now owns.
        m_object = nullptr;
        return cf;
    }

private:
    CFTypeRef m_object;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result points into the same characters as the argument, which must outlive it. Text of white
// space alone comes back empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Accepts a sign, then decimal or 0x digits, with white space around the whole. "-0x10" gives -16;
// "0x", "1 2" and empty text are refused, as is a value outside int64.
bool parseInteger(std::string_view text, int64_t& out)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Parsed unsigned with the sign already removed, so a second sign, as in "--5", makes
    // from_chars fail, and the magnitude 2^63 still fits.
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return false;
    if (negative) {
        // The negative side reaches one further than the positive. The magnitude 2^63 has no
        // positive int64 to negate, so INT64_MIN is set directly.
        if (magnitude > uint64_t(INT64_MAX) + 1)
            return false;
        out = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > uint64_t(INT64_MAX))
            return false;
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool parseReal(std::string_view text, double& out)
{
    text = trimmed(text);
    // from_chars does not take a leading '+', which the writer emits in "+infinity". Once it is
    // removed, a following '-' must be refused here or "+-1" would parse as -1.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Trailing characters and values out of range for a double, such as "1e999", fail. "nan" and
    // "infinity" are accepted by from_chars itself.
    return ec == std::errc() && end == text.data() + text.size();
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Collects 6 bits for each digit and emits a byte whenever 8 are ready. "TWE=" brings in 19, 22
// and 4, emits 0x4D and 0x61, and drops the 2 bits left over. Padding is optional, but no digit
// may follow it.
bool decodeBase64(std::string_view text, std::vector<UInt8>& out)
{
    uint32_t bits = 0;
    int count = 0;
    bool padding = false;
    for (char c : text) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int value = base64Value(c);
        if (value < 0 || padding)
            return false;
        // Old bits fall off the top of the 32-bit value harmlessly, since at most the low 12 are
        // still needed.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<UInt8>(bits >> count));
        }
    }
    return true;
}

// Borrows the buffer, which must outlive the reader and any Tag it fills. The cursor only moves
// forward and is not restored after a failure, so one reader serves one readDocument call.
class XMLReader {
public:
    XMLReader(const char* data, size_t size, CFOptionFlags options)
        : m_next(data), m_end(data + size), m_options(options)
    {
    }

    CFPropertyListRef readDocument()
    {
        // A UTF-8 byte order mark may come first and is not part of the document.
        if (startsWith("\xEF\xBB\xBF"))
            m_next += 3;
        Tag tag;
        if (!skipMisc() || !readTag(tag) || tag.closing)
            return nullptr;
        // The plist element is optional: a bare value such as "<dict/>" is accepted too. The
        // answer is kept because the next readTag overwrites the tag.
        const bool wrapped = tag.name == "plist";
        if (wrapped && (tag.empty || !skipMisc() || !readTag(tag) || tag.closing))
            return nullptr;
        // Held in Owned because the checks on the closing tag and the end of the text can still
        // fail and must then release it.
        Owned value(readValue(tag));
        if (!value.get())
            return nullptr;
        if (wrapped) {
            Tag close;
            if (!skipMisc() || !readTag(close) || !close.closing || close.name != "plist")
                return nullptr;
        }
        // Only white space, comments and the like may follow; any other trailing byte rejects the
        // document.
        if (!skipMisc() || m_next != m_end)
            return nullptr;
        return value.take();
    }

private:
    // `name` points into the input buffer, so it stays valid after the cursor has moved on.
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    bool startsWith(std::string_view s) const
    {
        // The length is compared first, so nothing past the end of the buffer is looked at.
        return static_cast<size_t>(m_end - m_next) >= s.size() && std::string_view(m_next, s.size()) == s;
    }

    // Moves past the next `terminator`; false when there is none.
    bool skipPast(std::string_view terminator)
    {
        std::string_view rest(m_next, static_cast<size_t>(m_end - m_next));
        size_t at = rest.find(terminator);
        if (at == std::string_view::npos)
            return false;
        m_next += at + terminator.size();
        return true;
    }

    // Skips white space, comments, processing instructions and the document type declaration.
    bool skipMisc()
    {
        // Repeats because these pieces can follow one another in any order. The end of input
        // counts as success, and the caller meets it in readTag or by comparing the cursor with
        // m_end; only an unterminated piece fails.
        for (;;) {
            while (m_next < m_end && isSpace(*m_next))
                ++m_next;
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipDoctype())
                    return false;
            } else {
                return true;
            }
        }
    }

    // Called with the cursor on "<!DOCTYPE", whose 9 characters are skipped first. A '>' inside
    // quotes or inside the bracketed internal subset does not end the declaration: in "<!DOCTYPE
    // plist [<!ELEMENT a ANY>]>" only the last one does.
    bool skipDoctype()
    {
        char quote = 0;
        int brackets = 0;
        for (m_next += 9; m_next < m_end; ++m_next) {
            char c = *m_next;
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                ++m_next;
                return true;
            }
        }
        return false;
    }

    // Reads "<name attributes>", "<name/>" or "</name>".
    bool readTag(Tag& tag)
    {
        if (m_next >= m_end || *m_next != '<')
            return false;
        ++m_next;
        // Callers reuse a Tag, so flags from the previous one must not survive.
        tag = Tag{};
        if (m_next < m_end && *m_next == '/') {
            tag.closing = true;
            ++m_next;
        }
        const char* nameBegin = m_next;
        // The cast matters: isalnum is undefined for the negative values that bytes above 127 may
        // have as char.
        while (m_next < m_end && (std::isalnum(static_cast<unsigned char>(*m_next)) || *m_next == '_' ||
                                  *m_next == ':' || *m_next == '-' || *m_next == '.'))
            ++m_next;
        tag.name = std::string_view(nameBegin, static_cast<size_t>(m_next - nameBegin));
        if (tag.name.empty())
            return false;
        // Attributes are passed over, not kept. Quotes are tracked so that a '>' or '/' within an
        // attribute value does not end the tag.
        char quote = 0;
        for (; m_next < m_end; ++m_next) {
            char c = *m_next;
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                if (tag.closing)
                    return false;
                quote = c;
            } else if (c == '>') {
                ++m_next;
                return true;
            } else if (c == '/' && !tag.closing && m_next + 1 < m_end && m_next[1] == '>') {
                tag.empty = true;
                m_next += 2;
                return true;
            } else if (c == '<') {
                return false;
            }
        }
        return false;
    }

    bool appendEntity(std::string& out)
    {
        // Starts at the '&'. The window of 12 characters holds the longest form needed,
        // "&#x10FFFF;", and keeps a stray '&' from matching a semicolon far away.
        std::string_view rest(m_next, static_cast<size_t>(std::min<ptrdiff_t>(m_end - m_next, 12)));
        size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos)
            return false;
        std::string_view name = rest.substr(1, semicolon - 1);
        m_next += semicolon + 1;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // "&#x41;" leaves the digits "41", read in base 16 as 65, an 'A'. Zero, values above
            // 0x10FFFF and trailing characters are refused.
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || cp == 0 ||
                cp > 0x10FFFF)
                return false;
            return unicode::appendUTF8(out, cp);
        } else {
            return false;
        }
        return true;
    }

    // Reads character data up to and including "</name>"; no element may stand inside.
    bool readText(std::string_view name, std::string& out)
    {
        out.clear();
        while (m_next < m_end) {
            // The longer openings must be tested before the plain '<' below, which stands for a
            // nested element and fails.
            if (startsWith("</")) {
                Tag close;
                return readTag(close) && close.name == name;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                // The cursor goes past the opening first, so the search for the end starts in the
                // content. It stops behind "]]>", hence the 3 taken off. The content is copied as
                // it is, with entities left undecoded.
                const char* begin = m_next + 9;
                m_next = begin;
                if (!skipPast("]]>"))
                    return false;
                out.append(begin, static_cast<size_t>(m_next - 3 - begin));
            } else if (*m_next == '<') {
                return false;
            } else if (*m_next == '&') {
                if (!appendEntity(out))
                    return false;
            } else {
                out += *m_next++;
            }
        }
        return false;
    }

    // Makes "<string/>" mean the same as "<string></string>". For numbers the empty text is then
    // refused by the parser.
    bool readContent(const Tag& tag, std::string& text)
    {
        if (tag.empty) {
            text.clear();
            return true;
        }
        return readText(tag.name, text);
    }

    CFTypeRef readString(const Tag& tag)
    {
        std::string text;
        if (!readContent(tag, text))
            return nullptr;
        CFStringRef string = createStringFromUTF8(text);
        // Only the option that covers leaves makes strings mutable; the one for containers alone
        // does not.
        if (string && (m_options & kCFPropertyListMutableContainersAndLeaves)) {
            CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, string);
            CFRelease(string);
            return copy;
        }
        return string;
    }

    // Expects key and value elements in turn until "</dict>". A key without a value fails, since
    // the closing tag is not accepted as one. When a key occurs twice the later value replaces the
    // earlier.
    CFTypeRef readDictionary(const Tag& tag)
    {
        bool mutableContainers =
            m_options & (kCFPropertyListMutableContainers | kCFPropertyListMutableContainersAndLeaves);
        Owned dict(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
        auto* d = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(dict.get()));
        if (!d)
            return nullptr;
        if (!tag.empty) {
            for (;;) {
                Tag keyTag, valueTag;
                if (!skipMisc() || !readTag(keyTag))
                    return nullptr;
                if (keyTag.closing) {
                    if (keyTag.name != "dict")
                        return nullptr;
                    break;
                }
                std::string keyText;
                if (keyTag.name != "key" || !readContent(keyTag, keyText))
                    return nullptr;
                // Keys stay immutable strings under every option.
                Owned key(createStringFromUTF8(keyText));
                if (!key.get() || !skipMisc() || !readTag(valueTag) || valueTag.closing)
                    return nullptr;
                Owned value(readValue(valueTag));
                if (!value.get())
                    return nullptr;
                // The dictionary retains both, and the Owned holders give up their references at
                // the end of each round.
                CFDictionarySetValue(d, key.get(), value.get());
            }
        }
        if (mutableContainers)
            return dict.take();
        // Filled as a mutable dictionary, then copied to an immutable one for the caller; Owned
        // releases the mutable one on return.
        return CFDictionaryCreateCopy(nullptr, d);
    }

    // Follows the same scheme as readDictionary, with values only, appended in document order.
    CFTypeRef readArray(const Tag& tag)
    {
        bool mutableContainers =
            m_options & (kCFPropertyListMutableContainers | kCFPropertyListMutableContainersAndLeaves);
        Owned array(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        auto* a = const_cast<CFMutableArrayRef>(static_cast<CFArrayRef>(array.get()));
        if (!a)
            return nullptr;
        if (!tag.empty) {
            for (;;) {
                Tag valueTag;
                if (!skipMisc() || !readTag(valueTag))
                    return nullptr;
                if (valueTag.closing) {
                    if (valueTag.name != "array")
                        return nullptr;
                    break;
                }
                Owned value(readValue(valueTag));
                if (!value.get())
                    return nullptr;
                CFArrayAppendValue(a, value.get());
            }
        }
        if (mutableContainers)
            return array.take();
        return CFArrayCreateCopy(nullptr, a);
    }

    // Returns a reference the caller owns, or nullptr on any error. The caller has already read
    // the opening tag and ruled out a closing one; the content and closing tag are consumed here.
    CFTypeRef readValue(const Tag& tag)
    {
        std::string text;
        if (tag.name == "dict" || tag.name == "array") {
            if (m_depth >= kMaxDepth)
                return nullptr;
            ++m_depth;
            CFTypeRef container = tag.name == "dict" ? readDictionary(tag) : readArray(tag);
            // Lowered after failures as well, so the count always matches the containers still
            // open.
            --m_depth;
            return container;
        }
        if (tag.name == "string")
            return readString(tag);
        if (tag.name == "integer") {
            int64_t value;
            if (!readContent(tag, text) || !parseInteger(text, value))
                return nullptr;
            // Integers always come back as 64-bit and reals as Float64, so a number saved with a
            // smaller type keeps its value but not its type.
            return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
        }
        if (tag.name == "real") {
            double value;
            if (!readContent(tag, text) || !parseReal(text, value))
                return nullptr;
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
        }
        if (tag.name == "true" || tag.name == "false") {
            if (!readContent(tag, text) || !trimmed(text).empty())
                return nullptr;
            // The booleans are shared objects; retaining them gives the caller a reference to
            // release, as for the other values.
            return CFRetain(tag.name == "true" ? kCFBooleanTrue : kCFBooleanFalse);
        }
        if (tag.name == "data") {
            std::vector<UInt8> bytes;
            if (!readContent(tag, text) || !decodeBase64(text, bytes))
                return nullptr;
            if (m_options & kCFPropertyListMutableContainersAndLeaves) {
                CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
                CFDataAppendBytes(data, bytes.data(), static_cast<CFIndex>(bytes.size()));
                return data;
            }
            return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        }
        return nullptr; // dates and unknown elements
    }

    const char* m_next;
    const char* const m_end;
    const CFOptionFlags m_options;
    int m_depth = 0;
};

// Builds the document in m_out. After a false result the text is cut off in the middle, so text()
// is to be used only when writeDocument returned true.
class XMLWriter {
public:
    bool writeDocument(CFPropertyListRef plist)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n";
        if (!write(plist, 0))
            return false;
        m_out += "</plist>\n";
        return true;
    }

    const std::string& text() const { return m_out; }

private:
    void line(int depth, std::string_view text)
    {
        m_out.append(static_cast<size_t>(depth), '\t').append(text).append("\n");
    }

    // Only text between tags passes through here, never attribute values, so quotes need no
    // escaping. Escaping '>' also keeps "]]>" from appearing in the text.
    bool appendEscaped(CFStringRef string)
    {
        std::string utf8;
        if (!utf8Of(string, utf8))
            return false;
        for (char c : utf8) {
            if (c == '&')
                m_out += "&amp;";
            else if (c == '<')
                m_out += "&lt;";
            else if (c == '>')
                m_out += "&gt;";
            else
                m_out += c;
        }
        return true;
    }

    bool writeString(CFStringRef string, int depth, const char* element)
    {
        m_out.append(static_cast<size_t>(depth), '\t').append("<").append(element).append(">");
        if (!appendEscaped(string))
            return false;
        m_out.append("</").append(element).append(">\n");
        return true;
    }

    void writeNumber(CFNumberRef number, int depth)
    {
        // Room enough: an int64 takes at most 20 characters and a double in its shortest form 24.
        char text[64];
        if (!CFNumberIsFloatType(number)) {
            int64_t value = 0;
            CFNumberGetValue(number, kCFNumberSInt64Type, &value);
            auto r = std::to_chars(text, text + sizeof text, value);
            line(depth, "<integer>" + std::string(text, r.ptr) + "</integer>");
            return;
        }
        double value = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &value);
        std::string real;
        // These spellings are fixed here and are ones parseReal reads back. Finite values use the
        // shortest digits that restore the same double; 1.0 is written as "1" and stays a real
        // through its element name.
        if (std::isnan(value)) {
            real = "nan";
        } else if (std::isinf(value)) {
            real = value > 0 ? "+infinity" : "-infinity";
        } else {
            auto r = std::to_chars(text, text + sizeof text, value);
            real.assign(text, r.ptr);
        }
        line(depth, "<real>" + real + "</real>");
    }

    void writeData(CFDataRef data, int depth)
    {
        const UInt8* bytes = CFDataGetBytePtr(data);
        size_t length = static_cast<size_t>(CFDataGetLength(data));
        line(depth, "<data>");
        std::string encoded;
        // Packs three bytes into 24 bits and cuts them into four digits, with '=' where bytes are
        // lacking. The two bytes 0x4D 0x61 make the chunk 0x4D6100 and so "TWE=".
        for (size_t i = 0; i < length; i += 3) {
            uint32_t chunk = uint32_t(bytes[i]) << 16;
            if (i + 1 < length)
                chunk |= uint32_t(bytes[i + 1]) << 8;
            if (i + 2 < length)
                chunk |= bytes[i + 2];
            encoded += kBase64Digits[(chunk >> 18) & 63];
            encoded += kBase64Digits[(chunk >> 12) & 63];
            encoded += i + 1 < length ? kBase64Digits[(chunk >> 6) & 63] : '=';
            encoded += i + 2 < length ? kBase64Digits[chunk & 63] : '=';
        }
        // Broken into lines of 76 digits, each indented; decodeBase64 skips the white space this
        // adds. Empty data writes no line between the tags.
        for (size_t i = 0; i < encoded.size(); i += 76)
            line(depth, std::string_view(encoded).substr(i, 76));
        line(depth, "</data>");
    }

    bool writeArray(CFArrayRef array, int depth)
    {
        CFIndex count = CFArrayGetCount(array);
        if (count == 0) {
            line(depth, "<array/>");
            return true;
        }
        line(depth, "<array>");
        for (CFIndex i = 0; i < count; ++i) {
            if (!write(CFArrayGetValueAtIndex(array, i), depth + 1))
                return false;
        }
        line(depth, "</array>");
        return true;
    }

    bool writeDictionary(CFDictionaryRef dict, int depth)
    {
        size_t count = static_cast<size_t>(CFDictionaryGetCount(dict));
        if (count == 0) {
            line(depth, "<dict/>");
            return true;
        }
        std::vector<const void*> keys(count), values(count);
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        std::vector<size_t> order(count);
        for (size_t i = 0; i < count; ++i) {
            // XML property lists can only name entries by text, so a key of another type makes the
            // whole encoding fail.
            if (!isOfType(keys[i], CFStringGetTypeID()))
                return false;
            order[i] = i;
        }
        // Sorts positions and not the arrays, which keeps each key paired with its value. The
        // order makes the output independent of how the dictionary stores its entries, so equal
        // contents give the same text.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return CFStringCompare(static_cast<CFStringRef>(keys[a]), static_cast<CFStringRef>(keys[b]), 0) <
                   0;
        });
        line(depth, "<dict>");
        for (size_t i : order) {
            if (!writeString(static_cast<CFStringRef>(keys[i]), depth + 1, "key") ||
                !write(values[i], depth + 1))
                return false;
        }
        line(depth, "</dict>");
        return true;
    }

    // Picks the form by runtime type. NULL and types without a case, CFNull among them, return
    // false, which ends the whole document. CFPreferencesSetValue relies on this: a caller cannot
    // store kCFNull, so in its pending changes that object can only mean a removal.
    bool write(CFTypeRef value, int depth)
    {
        if (!value || depth > kMaxDepth)
            return false;
        CFTypeID type = CFGetTypeID(value);
        if (type == CFStringGetTypeID())
            return writeString(static_cast<CFStringRef>(value), depth, "string");
        if (type == CFNumberGetTypeID()) {
            writeNumber(static_cast<CFNumberRef>(value), depth);
            return true;
        }
        if (type == CFBooleanGetTypeID()) {
            line(depth, CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "<true/>" : "<false/>");
            return true;
        }
        if (type == CFDataGetTypeID()) {
            writeData(static_cast<CFDataRef>(value), depth);
            return true;
        }
        if (type == CFArrayGetTypeID())
            return writeArray(static_cast<CFArrayRef>(value), depth);
        if (type == CFDictionaryGetTypeID())
            return writeDictionary(static_cast<CFDictionaryRef>(value), depth);
        return false;
    }

    std::string m_out;
};

} // namespace

// Returns a property list the caller must release, or NULL for NULL data or a document that does
// not parse. `options` decides which parts are mutable, and `format` is written only on success.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    if (!data)
        return nullptr;
    XMLReader reader(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                     static_cast<size_t>(CFDataGetLength(data)), options);
    CFPropertyListRef plist = reader.readDocument();
    if (plist && format)
        *format = kCFPropertyListXMLFormat_v1_0;
    return plist;
}

// Only the XML format is produced; any other gives NULL, as does a value somewhere in the tree
// that cannot be encoded.
CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    if (format != kCFPropertyListXMLFormat_v1_0)
        return nullptr;
    XMLWriter writer;
    if (!writer.writeDocument(propertyList))
        return nullptr;
    // Refers to the writer's own string, whose bytes CFDataCreate copies before the writer goes
    // away.
    const std::string& text = writer.text();
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                        static_cast<CFIndex>(text.size()));
}
