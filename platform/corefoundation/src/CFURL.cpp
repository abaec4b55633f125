/*
 * Builds, takes apart and converts URLs that are held as percent-encoded ASCII text. The creation
 * functions bring their input into that form and end in createURL, which resolves a base and fixes
 * the text and its string object together. The URL keeps no reference to its base and its text is
 * not changed afterwards. The readers run parse on the stored text at every call, so no split
 * parts are kept. The functions that change a path work on the still escaped path and make a new
 * URL through withPath. File paths are decoded on the way out and encoded on the way in, with
 * pathstyle handling the styles.
 */
#include <CoreFoundation/CFURL.h>

#include "CFInternal.h"
#include "CFStringEncodings.h"
#include "CFStringInternal.h"
#include "CFURLPathStyle.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <unistd.h>

using namespace orvo::platform::cf;

// createURL fills both fields once, from the same text, and they must stay in step: equality and
// hash use m_text, while CFURLGetString and the description hand out m_string. The object owns one
// reference to m_string, given up in the destructor.
struct __CFURL : objc_object {
    std::string m_text;             // the URL, percent-encoded ASCII
    CFStringRef m_string = nullptr; // m_text as a string, for CFURLGetString

    ~__CFURL()
    {
        if (m_string)
            CFRelease(m_string);
    }
};

namespace {

// The parts of URL text (RFC 3986); an absent part is distinct from an empty one.
struct Parts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    // Not optional, since every URL has a path, if only an empty one. Like the other parts it is a
    // view into the parsed text, which must outlive the Parts.
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The caller must have checked isHex(c). Setting bit 0x20 turns a capital into its small letter:
// 'F' (0x46) becomes 'f' (0x66), which gives 5 + 10 = 15.
int hexValue(char c)
{
    return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
// A character that URL text may hold as it is (unreserved, general and sub-delimiters).
bool isURLCharacter(char c)
{
    // strchr also finds the terminator of its string, so without the test of c a NUL would count
    // as a URL character.
    return isUnreserved(c) || (c && std::strchr(":/?#[]@!$&'()*+,;=", c));
}

Parts parse(std::string_view text)
{
    Parts parts;
    size_t i = 0;
    if (!text.empty() && isAlpha(text[0])) {
        size_t k = 1;
        while (k < text.size() &&
               (isAlpha(text[k]) || isDigit(text[k]) || text[k] == '+' || text[k] == '-' || text[k] == '.'))
            ++k;
        // The run of scheme characters counts as a scheme only if ':' ends it. In "a/b:c" the run
        // stops at '/', so the whole text stays a path.
        if (k < text.size() && text[k] == ':') {
            parts.scheme = text.substr(0, k);
            i = k + 1;
        }
    }
    if (text.substr(i, 2) == "//") {
        size_t end = text.find_first_of("/?#", i + 2);
        end = end == std::string_view::npos ? text.size() : end;
        parts.authority = text.substr(i + 2, end - i - 2);
        i = end;
    }
    size_t pathEnd = text.find_first_of("?#", i);
    pathEnd = pathEnd == std::string_view::npos ? text.size() : pathEnd;
    parts.path = text.substr(i, pathEnd - i);
    i = pathEnd;
    if (i < text.size() && text[i] == '?') {
        // Only '#' ends the query; a further '?' belongs to it.
        size_t end = text.find('#', i);
        end = end == std::string_view::npos ? text.size() : end;
        parts.query = text.substr(i + 1, end - i - 1);
        i = end;
    }
    if (i < text.size() && text[i] == '#')
        parts.fragment = text.substr(i + 1);
    return parts;
}

std::string compose(const Parts& parts, std::string_view path)
{
    std::string text;
    if (parts.scheme)
        text.append(*parts.scheme).append(":");
    if (parts.authority)
        text.append("//").append(*parts.authority);
    text.append(path);
    if (parts.query)
        text.append("?").append(*parts.query);
    if (parts.fragment)
        text.append("#").append(*parts.fragment);
    return text;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view in)
{
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../")
            in.remove_prefix(3);
        else if (in.substr(0, 2) == "./")
            in.remove_prefix(2);
        else if (in.substr(0, 3) == "/./")
            in.remove_prefix(2);
        else if (in == "/.")
            in = "/";
        else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // ".." takes back the last segment written, together with its '/'. For "/a/b/../c",
            // out is "/a/b" when "/../c" is reached; it shrinks to "/a" and ends as "/a/c". With
            // nothing left to take back, out stays empty.
            size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A segment is moved with its leading '/', so the search starts behind that character.
            // At least one character is consumed here, which keeps the loop moving even for "//".
            size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            next = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, next));
            in.remove_prefix(next);
        }
    }
    return out;
}

// RFC 3986, 5.2.2: the reference `relative` resolved against `base`.
std::string resolve(std::string_view relative, std::string_view base)
{
    Parts r = parse(relative);
    if (r.scheme)
        return compose(r, removeDotSegments(r.path));
    Parts b = parse(base);
    Parts t;
    t.scheme = b.scheme;
    t.fragment = r.fragment;
    std::string path;
    if (r.authority) {
        t.authority = r.authority;
        path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        t.authority = b.authority;
        if (r.path.empty()) {
            path = std::string(b.path);
            t.query = r.query ? r.query : b.query;
        } else {
            if (r.path[0] == '/') {
                path = removeDotSegments(r.path);
            } else if (b.authority && b.path.empty()) {
                path = removeDotSegments("/" + std::string(r.path));
            } else {
                // The reference replaces what follows the last '/' of the base path. Base "/a/b"
                // with "../c" merges to "/a/../c", which reduces to "/c".
                size_t slash = b.path.rfind('/');
                std::string merged(slash == std::string_view::npos ? std::string_view()
                                                                   : b.path.substr(0, slash + 1));
                path = removeDotSegments(merged.append(r.path));
            }
            t.query = r.query;
        }
    }
    return compose(t, path);
}

// Escapes more than URL syntax demands: '?', '#' and '%' in a file name must not be read as
// delimiters or escapes later. '/' is kept as the separator, so "/tmp/a b?" becomes
// "/tmp/a%20b%3F".
std::string percentEncodePath(std::string_view bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (isUnreserved(c) || c == '/') {
            out += c;
        } else {
            // char may be signed; without the cast a byte such as 0xC3 could give a negative index
            // into kDigits.
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 0xF];
        }
    }
    return out;
}

// Decodes the escapes of `text`; false for a "%" without two hexadecimal digits or an escaped NUL.
bool percentDecode(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The length test comes first because the two after it read text[i + 1] and text[i + 2].
        if (text.size() - i < 3 || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return false;
        char byte = static_cast<char>(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
        // The decoded text is used as a C path, which a NUL would cut short.
        if (byte == '\0')
            return false;
        out += byte;
        i += 2;
    }
    return true;
}

// Accepts or refuses, but repairs nothing: a space, a byte outside ASCII or a '%' without two
// hexadecimal digits fails. CFURLCreateWithBytes escapes such bytes instead.
bool isValidURLText(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (text.size() - i < 3 || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

const __CFURL* urlObject(CFTypeRef cf, const char* function)
{
    return object<const __CFURL>(cf, CFURLGetTypeID(), function);
}

// `text` must already be escaped ASCII. A relative text is resolved against the base here, once;
// text with a scheme ignores the base and is stored as it stands, dot segments included. NULL when
// the string or the object cannot be made.
CFURLRef createURL(std::string text, CFURLRef baseURL)
{
    if (baseURL && !parse(text).scheme)
        text = resolve(text, urlObject(baseURL, "CFURLCreate")->m_text);
    CFStringRef string = createStringFromASCII(text);
    if (!string)
        return nullptr;
    __CFURL* url = _CFRuntimeCreate<__CFURL>(CFURLGetTypeID());
    if (!url) {
        CFRelease(string);
        return nullptr;
    }
    url->m_text = std::move(text);
    // The reference from createStringFromASCII passes to the URL, so there is no release on this
    // path, unlike the failure branch above.
    url->m_string = string;
    return url;
}

// A file URL for the POSIX path `path` (bytes); a relative path is taken from the current folder.
CFURLRef createFileURL(std::string path, bool isDirectory)
{
    // The code below reads path[0] and path.back(), which need at least one character.
    if (path.empty())
        return nullptr;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return nullptr;
        std::string absolute(cwd);
        // The current folder ends in '/' only when it is the root, and this avoids a doubled '/'
        // there.
        if (absolute.back() != '/')
            absolute += '/';
        path = absolute + path;
    }
    // The trailing '/' is the one record of isDirectory, and CFURLHasDirectoryPath reads it back.
    // The root keeps its '/' in both cases, so it counts as a directory whatever the caller
    // passed.
    if (isDirectory) {
        if (path.back() != '/')
            path += '/';
    } else {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
    }
    return createURL("file://" + percentEncodePath(path), nullptr);
}

// The decoded path of the URL without a trailing "/" (but for the root).
bool decodedPath(const __CFURL* url, std::string& path)
{
    // The path is cut out before it is decoded; the other way round, an escaped "%3F" in a file
    // name would turn into '?' and end the path early.
    if (!percentDecode(parse(url->m_text).path, path))
        return false;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return true;
}

// A copy of `url` with `path` as its path; query and fragment are dropped.
CFURLRef withPath(const __CFURL* url, const std::string& path)
{
    // The views in `parts` point into url->m_text, which stays alive through the compose call.
    // `path` must already be percent-encoded, since it is inserted as it is.
    Parts parts = parse(url->m_text);
    parts.query.reset();
    parts.fragment.reset();
    return createURL(compose(parts, path), nullptr);
}

Boolean urlEqual(CFTypeRef cf1, CFTypeRef cf2)
{
    return static_cast<const __CFURL*>(cf1)->m_text == static_cast<const __CFURL*>(cf2)->m_text;
}

// Hashes the same bytes that urlEqual compares, so equal URLs have equal hashes. A change to one
// of the two needs the same change in the other.
CFHashCode urlHash(CFTypeRef cf)
{
    const std::string& text = static_cast<const __CFURL*>(cf)->m_text;
    return hashBytes(text.data(), text.size());
}

CFStringRef urlCopyDescription(CFTypeRef cf)
{
    return static_cast<CFStringRef>(CFRetain(static_cast<const __CFURL*>(cf)->m_string));
}

const CFRuntimeClass kURLClass = {"__NSCFURL", "NSURL",  &destroy<__CFURL>,
                                  &urlEqual,   &urlHash, &urlCopyDescription};

} // namespace

CFTypeID CFURLGetTypeID()
{
    // The static is initialised once, even when several threads make the first call together, so
    // the class is registered a single time.
    static const CFTypeID s_typeID = _CFRuntimeRegisterClass(&kURLClass);
    return s_typeID;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL)
{
    std::string text;
    if (!URLString || !utf8Of(URLString, text) || !isValidURLText(text))
        return nullptr;
    return createURL(std::move(text), baseURL);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL)
{
    CFStringRef string = CFStringCreateWithBytes(alloc, URLBytes, length, encoding, false);
    if (!string)
        return nullptr;
    std::string utf8;
    bool ok = utf8Of(string, utf8);
    CFRelease(string);
    if (!ok)
        return nullptr;
    std::string text;
    text.reserve(utf8.size());
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        // A '%' that starts a proper escape is kept and its two digits follow as ordinary
        // characters; any other '%' is itself escaped. So "a%20b" stays as it is, while "100%"
        // becomes "100%25".
        bool validEscape = c == '%' && utf8.size() - i >= 3 && isHex(utf8[i + 1]) && isHex(utf8[i + 2]);
        if (isURLCharacter(c) || validEscape) {
            text += c;
        } else {
            auto b = static_cast<unsigned char>(c);
            text += '%';
            text += kDigits[b >> 4];
            text += kDigits[b & 0xF];
        }
    }
    return createURL(std::move(text), baseURL);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory)
{
    std::string posix;
    if (!filePath || !pathstyle::toPOSIX(filePath, pathStyle, posix))
        return nullptr;
    // isDirectory alone decides on the trailing '/': one that the colon style produced from a
    // final ':' is removed again when the flag is false.
    return createFileURL(std::move(posix), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (!buffer || bufLen <= 0)
        return nullptr;
    auto* chars = reinterpret_cast<const char*>(buffer);
    // strnlen stops at the first NUL or after bufLen bytes, so the buffer need not be terminated.
    // A buffer that starts with NUL gives an empty path and thus NULL.
    return createFileURL(std::string(chars, strnlen(chars, static_cast<size_t>(bufLen))), isDirectory);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    std::string path;
    if (!buffer || maxBufLen <= 0 || !decodedPath(urlObject(url, "CFURLGetFileSystemRepresentation"), path))
        return false;
    // A path as long as the buffer is refused too, because the terminator needs one more byte:
    // "/tmp" needs maxBufLen of at least 5.
    if (path.size() >= static_cast<size_t>(maxBufLen))
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle)
{
    const __CFURL* url = urlObject(anURL, "CFURLCopyFileSystemPath");
    std::string path;
    if (!decodedPath(url, path))
        return nullptr;
    if (pathStyle == kCFURLHFSPathStyle) { // names on volumes: file URLs only
        std::optional<std::string_view> scheme = parse(url->m_text).scheme;
        // The scheme is a view without a terminator, so its size is checked before four characters
        // are compared. Letter case does not matter.
        if (!scheme || scheme->size() != 4 || strncasecmp(scheme->data(), "file", 4) != 0)
            return nullptr;
    }
    // decodedPath has removed the trailing '/', so whether this is a directory is asked of the URL
    // itself.
    return pathstyle::fromPOSIX(path, CFURLHasDirectoryPath(anURL), pathStyle);
}

CFStringRef CFURLGetString(CFURLRef anURL)
{
    // The string is returned without a retain: it belongs to the URL and the caller must not
    // release it.
    return urlObject(anURL, "CFURLGetString")->m_string;
}

CFIndex CFURLGetBytes(CFURLRef url, UInt8* buffer, CFIndex bufferLength)
{
    const std::string& text = urlObject(url, "CFURLGetBytes")->m_text;
    CFIndex length = static_cast<CFIndex>(text.size());
    // A null buffer asks for the size needed. Otherwise a buffer that is too small gives -1 and is
    // left untouched, and no terminator is written after the bytes.
    if (!buffer)
        return length;
    if (bufferLength < length)
        return -1;
    std::memcpy(buffer, text.data(), text.size());
    return length;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
    // The component is split off before decoding, so an escaped '/' stays inside it: "/x/a%2Fb/"
    // gives "a/b". The root gives "/".
    std::string_view path = parse(urlObject(url, "CFURLCopyLastPathComponent")->m_text).path;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path != "/") {
        size_t slash = path.rfind('/');
        if (slash != std::string_view::npos)
            path.remove_prefix(slash + 1);
    }
    std::string decoded;
    if (percentDecode(path, decoded)) {
        // The decoded bytes may not be UTF-8, as with "%FF"; then the escaped text is returned
        // below.
        if (CFStringRef component = createStringFromUTF8(decoded))
            return component;
    }
    return createStringFromASCII(path); // not decodable: the component as it stands
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url)
{
    const __CFURL* u = urlObject(url, "CFURLCreateCopyDeletingLastPathComponent");
    std::string path(parse(u->m_text).path);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (path == "/")
        path = "/../";
    else if (slash == std::string::npos)
        path = path.empty() ? "../" : "./";
    else
        path.erase(slash + 1);
    return withPath(u, path);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory)
{
    const __CFURL* u = urlObject(url, "CFURLCreateCopyAppendingPathComponent");
    std::string component;
    if (!pathComponent || !utf8Of(pathComponent, component))
        return nullptr;
    Parts parts = parse(u->m_text);
    std::string path(parts.path);
    if (path.empty() ? parts.authority.has_value() : path.back() != '/')
        path += '/';
    // '/' is not escaped, so "b/c" adds two components. A '%' is escaped, so the component is
    // taken as plain text and not as URL text.
    path += percentEncodePath(component);
    if (isDirectory && path.back() != '/')
        path += '/';
    return withPath(u, path);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL)
{
    std::string_view path = parse(urlObject(anURL, "CFURLHasDirectoryPath")->m_text).path;
    // Judges by the text alone; the disk is not asked.
    return !path.empty() && path.back() == '/';
}

CFStringRef CFURLCopyScheme(CFURLRef anURL)
{
    Parts parts = parse(urlObject(anURL, "CFURLCopyScheme")->m_text);
    // The scheme keeps the letter case of the URL text. The caller owns the new string.
    return parts.scheme ? createStringFromASCII(*parts.scheme) : nullptr;
}
