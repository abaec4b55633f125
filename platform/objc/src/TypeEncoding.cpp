// Comparison of a method's registered type encoding with the encoding of a typed call.
#include <objc/message.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// One type of an encoding, reduced to what the comparison looks at.
struct TypeToken {
    char kind = '?'; // '@' object or class, 'P' pointer, '{' struct, '(' union, '!' nullptr,
                     // or the primitive's own letter
    bool pointsToStruct = false;
    std::string_view name; // a struct's name ("" or "?" when unnamed)
};

const char* skipQualifiers(const char* p)
{
    while (*p && std::strchr("rnNoORVAj", *p))
        ++p;
    return p;
}

const char* skipOffsets(const char* p)
{
    while (*p == '-' || std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Past the closing bracket that matches the opening one at `p`, skipping quoted field names.
const char* skipBracketed(const char* p, char open, char close)
{
    int depth = 0;
    for (; *p; ++p) {
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end)
                return p + std::strlen(p);
            p = end;
        } else if (*p == open) {
            ++depth;
        } else if (*p == close && --depth == 0) {
            return p + 1;
        }
    }
    return p;
}

// Parses one type at `p` (qualifiers included, offsets not) and answers the text after it.
const char* parseType(const char* p, TypeToken& token)
{
    p = skipQualifiers(p);
    token = TypeToken{};
    char c = *p;
    switch (c) {
    case '\0':
        return p;
    case '@':
        token.kind = '@';
        ++p;
        if (*p == '?') {
            ++p;
        } else if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            p = end ? end + 1 : p + std::strlen(p);
        }
        return p;
    case '#':
        token.kind = '@';
        return p + 1;
    case '*':
        token.kind = 'P';
        return p + 1;
    case '^': {
        TypeToken pointee;
        const char* start = skipQualifiers(p + 1);
        token.kind = 'P';
        token.pointsToStruct = *start == '{';
        return parseType(start, pointee);
    }
    case '{':
    case '(': {
        char close = c == '{' ? '}' : ')';
        const char* nameEnd = p + 1;
        while (*nameEnd && *nameEnd != '=' && *nameEnd != close)
            ++nameEnd;
        token.kind = c;
        token.name = std::string_view(p + 1, static_cast<size_t>(nameEnd - (p + 1)));
        return skipBracketed(p, c, close);
    }
    case '[':
        token.kind = '[';
        return skipBracketed(p, '[', ']');
    case 'b':
        token.kind = 'b';
        return skipOffsets(p + 1);
    default:
        token.kind = c;
        return p + 1;
    }
}

bool parseList(const char* p, std::vector<TypeToken>& tokens)
{
    while (*(p = skipOffsets(skipQualifiers(p)))) {
        TypeToken token;
        const char* next = parseType(p, token);
        if (next == p)
            return false;
        tokens.push_back(token);
        p = next;
    }
    return true;
}

bool isPointerLike(const TypeToken& t)
{
    return t.kind == '@' || t.kind == 'P' || t.kind == ':' || t.kind == '!';
}

bool unnamed(std::string_view name)
{
    return name.empty() || name == "?";
}

// 'l' and 'L' are 32 bits on the platform by definition, yet written for 64-bit longs too.
bool sameInteger(char registered, char call)
{
    auto longMatches = [](char l, char other) {
        return (l == 'l' && (other == 'i' || other == 'q')) || (l == 'L' && (other == 'I' || other == 'Q'));
    };
    return longMatches(registered, call) || longMatches(call, registered);
}

bool typesMatch(const TypeToken& r, const TypeToken& c)
{
    if (r.kind == '?' || c.kind == '?')
        return true;
    if (r.kind == '!' || c.kind == '!')
        return isPointerLike(r) && isPointerLike(c);
    if (r.kind == '@' || c.kind == '@') {
        const TypeToken& other = r.kind == '@' ? c : r;
        return other.kind == '@' || (other.kind == 'P' && other.pointsToStruct);
    }
    if (r.kind == 'P' || c.kind == 'P')
        return r.kind == c.kind;
    if (r.kind == '{' && c.kind == '{')
        return unnamed(r.name) || unnamed(c.name) || r.name == c.name;
    return r.kind == c.kind || sameInteger(r.kind, c.kind);
}

bool resultMatches(const TypeToken& registered, const TypeToken& call)
{
    if (call.kind == 'v' && registered.kind != '{' && registered.kind != '(' && registered.kind != 'D')
        return true;
    return typesMatch(registered, call);
}

} // namespace

bool objc::encodingsMatch(const char* registered, const char* call)
{
    std::vector<TypeToken> r;
    std::vector<TypeToken> c;
    if (!registered || !call || !parseList(registered, r) || !parseList(call, c))
        return false;
    if (r.size() != c.size() || r.empty())
        return false;
    if (!resultMatches(r[0], c[0]))
        return false;
    for (size_t i = 1; i < r.size(); ++i)
        if (!typesMatch(r[i], c[i]))
            return false;
    return true;
}
