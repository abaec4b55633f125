#include "Vosk/DecodeURI.h"

#include <fmt/format.h>

#include "Vosk/DebugTrace.h"

namespace Orvo::Vosk::util {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string decodeURI(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            int high = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
            int low = high >= 0 ? hexValue(s[i + 2]) : -1;
            if (low < 0) {
                if (DebugTrace::isGroupEnabled("decodeURI"))
                    DebugTrace::printLine("decodeURI", fmt::format("Warning: could not decode URI {}", s));
                return std::string();
            }
            out += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

} // namespace Orvo::Vosk::util
