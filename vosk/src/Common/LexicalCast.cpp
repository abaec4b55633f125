#include "Vosk/LexicalCast.h"

#include <sstream>

#include "Vosk/StringUtil.h"

namespace Orvo::Vosk::DETAIL {

template <>
void LexicalCastHelper<unsigned>(const std::string& text, unsigned& out, bool* ok, size_t& consumed,
                                 size_t start, bool hex)
{
    out = 0;
    std::istringstream stream(StringUtil::toAscii(text));
    if (start != 0)
        stream.seekg(static_cast<std::streamoff>(start));
    if (hex)
        stream >> std::hex;
    stream >> out;
    bool succeeded = !stream.fail() && !stream.bad();
    if (ok)
        *ok = succeeded;
    if (!succeeded)
        consumed = std::string::npos;
    else if (stream.eof())
        consumed = text.size();
    else
        consumed = static_cast<size_t>(stream.tellg());
}

} // namespace Orvo::Vosk::DETAIL
