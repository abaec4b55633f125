#include "Vosk/StringCropper.h"

#include <boost/regex/pending/unicode_iterator.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Orvo::Vosk {

namespace {

using Utf8Iterator = boost::u8_to_u32_iterator<const char*>;

// The modes work on an owned copy: a view need not end with a NUL, but the callbacks and the UTF-8 stepping
// rely on one. The copy's first NUL is the end of the text.
struct Text {
    explicit Text(const CharSequence& text) : str(text.str()), length(std::strlen(str.c_str())) {}

    const char* at(std::size_t pos) const { return str.c_str() + pos; }

    // The NUL-terminated rest of the text from pos.
    std::string from(std::size_t pos) const { return std::string(at(pos), length - pos); }

    bool atEnd(std::size_t pos) const { return *Utf8Iterator(at(pos)) == 0; }

    // The position one character further; the end of the text stays where it is.
    std::size_t next(std::size_t pos) const
    {
        Utf8Iterator it(at(pos));
        if (*it == 0) {
            return pos;
        }
        ++it;
        return static_cast<std::size_t>(it.base() - str.c_str());
    }

    // The lead byte of the character before pos, stopping at the beginning.
    std::size_t previous(std::size_t pos) const
    {
        while (pos > 0) {
            --pos;
            if ((static_cast<unsigned char>(str[pos]) & 0xC0u) != 0x80u) {
                break;
            }
        }
        return pos;
    }

    // A byte count from the fit callback, kept inside the text.
    std::size_t clamp(int count) const
    {
        return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), length);
    }

    // The start of every code point, followed by the end of the text.
    std::vector<std::size_t> codePointStarts() const
    {
        std::vector<std::size_t> starts;
        for (Utf8Iterator it(at(0)); *it != 0; ++it) {
            starts.push_back(static_cast<std::size_t>(it.base() - str.c_str()));
        }
        starts.push_back(length);
        return starts;
    }

    const std::string str;
    const std::size_t length;
};

// Widths are ints; sums and differences of two of them are formed in a wider type and brought back.
int toWidth(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The number of code points that begin before byte pos; starts ends with the end of the text.
std::ptrdiff_t codePointsBefore(const std::vector<std::size_t>& starts, std::size_t pos)
{
    return std::lower_bound(starts.begin(), starts.end() - 1, pos) - starts.begin();
}

} // namespace

bool StringCropper::AbbreviationCompare::operator()(const std::string& a, const std::string& b) const noexcept
{
    if (a.size() != b.size()) {
        return a.size() > b.size();
    }
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

StringCropper::StringCropper() : m_eCropMode(CropNone) {}

StringCropper::StringCropper(eCropMode eMode, const CharSequence& replacement)
    : m_eCropMode(eMode), m_strReplacement(replacement.str())
{
}

std::string StringCropper::cropString(const CharSequence& text, int width, const tWidthCallback& widthOf,
                                      const tFitCallback& fitOf) const
{
    switch (static_cast<std::uint32_t>(m_eCropMode)) {
    case CropAppend:
        return cropStringAppend(text, widthOf, fitOf, width);
    case CropPrepend:
        return cropStringPrepend(text, widthOf, fitOf, width);
    case CropMiddle:
        return cropStringMiddle(text, widthOf, fitOf, width);
    case CropMiddle2:
        return cropStringMiddle2(text, widthOf, fitOf, width);
    case CropFileName:
    case CropFileNameAlias:
    case CropFileNameNoColon:
    case CropFileNameAliasNoColon:
    case CropShrink:
    case CropShrink2:
    case CropShrink3:
        // The file-name and shrinking modes are not available yet; they leave the text as it is.
    default:
        return text.str();
    }
}

std::string StringCropper::cropStringAppend(const CharSequence& text, const tWidthCallback& widthOf,
                                            const tFitCallback& fitOf, int width) const
{
    const Text source(text);
    if (widthOf(source.at(0)) <= width) {
        return source.str;
    }
    int replacementWidth = widthOf(m_strReplacement.c_str());
    if (replacementWidth > width) {
        replacementWidth = 0;
    }
    std::size_t cut =
        source.clamp(fitOf(source.at(0), toWidth(static_cast<long long>(width) - replacementWidth)));
    if (replacementWidth == 0) {
        return source.str.substr(0, cut);
    }
    const auto fitsWithReplacement = [&](std::size_t end) {
        return widthOf((source.str.substr(0, end) + m_strReplacement).c_str()) <= width;
    };

    // The estimate may be too long: step back until head and replacement fit. If the estimate fits at once,
    // it may be too short, and the search goes on forwards.
    if (cut > 0 && !fitsWithReplacement(cut)) {
        do {
            cut = source.previous(cut);
            if (cut == 0) {
                return m_strReplacement;
            }
        } while (!fitsWithReplacement(cut));
        return source.str.substr(0, cut) + m_strReplacement;
    }
    while (!source.atEnd(cut)) {
        const std::size_t longer = source.next(cut);
        if (!fitsWithReplacement(longer)) {
            break;
        }
        cut = longer;
    }
    return source.str.substr(0, cut) + m_strReplacement;
}

std::string StringCropper::cropStringPrepend(const CharSequence& text, const tWidthCallback& widthOf,
                                             const tFitCallback& fitOf, int width) const
{
    const Text source(text);
    const int textWidth = widthOf(source.at(0));
    if (textWidth <= width) {
        return source.str;
    }
    int replacementWidth = widthOf(m_strReplacement.c_str());
    if (replacementWidth > width) {
        replacementWidth = 0;
    }
    // The bytes that fit into the excess width are dropped from the front; the estimate leaves no room for
    // the replacement, so the loop below drops further characters until the replacement fits too.
    const long long excess = std::max(0LL, static_cast<long long>(textWidth) - width - replacementWidth);
    std::size_t start = source.clamp(fitOf(source.at(0), toWidth(excess)));
    if (replacementWidth == 0) {
        return source.from(start);
    }
    for (;;) {
        std::string candidate = m_strReplacement + source.from(start);
        if (widthOf(candidate.c_str()) <= width) {
            return candidate;
        }
        start = source.next(start);
        if (source.atEnd(start)) {
            return m_strReplacement;
        }
    }
}

std::string StringCropper::cropStringMiddle(const CharSequence& text, const tWidthCallback& widthOf,
                                            const tFitCallback& fitOf, int width) const
{
    const Text source(text);
    const int textWidth = widthOf(source.at(0));
    if (textWidth <= width) {
        return source.str;
    }
    const int replacementWidth = widthOf(m_strReplacement.c_str());
    if (replacementWidth > width) {
        return cropStringAppend(text, widthOf, fitOf, width);
    }
    const long long headWidth = std::max(0LL, (static_cast<long long>(width) - replacementWidth) / 2);
    const std::string head = source.str.substr(0, source.clamp(fitOf(source.at(0), toWidth(headWidth))));
    const long long dropWidth =
        std::max(0LL, textWidth - (static_cast<long long>(replacementWidth) + width) / 2);
    std::size_t tailStart = source.clamp(fitOf(source.at(0), toWidth(dropWidth)));
    for (;;) {
        std::string candidate = head + m_strReplacement + source.from(tailStart);
        if (widthOf(candidate.c_str()) <= width) {
            return candidate;
        }
        tailStart = source.next(tailStart);
        if (source.atEnd(tailStart)) {
            return head + m_strReplacement;
        }
    }
}

std::string StringCropper::cropStringMiddle2(const CharSequence& text, const tWidthCallback& widthOf,
                                             const tFitCallback& fitOf, int width) const
{
    const Text source(text);
    const int available = std::max(width, 0);
    const int textWidth = widthOf(source.at(0));
    if (textWidth <= available) {
        return source.str;
    }
    const std::vector<std::size_t> starts = source.codePointStarts();
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(starts.size()) - 1;

    const int halfWidth = std::max(1, available / 2);
    const std::ptrdiff_t headFit = codePointsBefore(starts, source.clamp(fitOf(source.at(0), halfWidth)));
    long long overflow = static_cast<long long>(textWidth) - available / 2;
    if (overflow <= 0) {
        overflow = 1;
    }
    const std::ptrdiff_t tailCount =
        count - codePointsBefore(starts, source.clamp(fitOf(source.at(0), toWidth(overflow))));

    const Text replacement{CharSequence(m_strReplacement)};
    const std::vector<std::size_t> replacementStarts = replacement.codePointStarts();

    // Code points kept of the head, the replacement and the tail.
    std::ptrdiff_t j =
        std::min(std::max<std::ptrdiff_t>(0, count - std::max<std::ptrdiff_t>(tailCount, 4)), headFit);
    std::ptrdiff_t k = count - j;
    std::ptrdiff_t r = static_cast<std::ptrdiff_t>(replacementStarts.size()) - 1;

    const auto head = [&] { return source.str.substr(0, starts[j]); };
    const auto kept = [&] { return replacement.str.substr(0, replacementStarts[r]); };
    const auto tail = [&] { return source.str.substr(starts[count - k], source.length - starts[count - k]); };

    // Remove one code point per measurement: the replacement shrinks as the text gets short, otherwise the
    // longer side loses one, the head on a tie, and the tail keeps four while the head has any.
    while (r + j + k > 0) {
        if (widthOf((head() + kept() + tail()).c_str()) <= available) {
            break;
        }
        if ((r >= 3 && j + k < 8) || (r >= 2 && j + k < 4) || (r >= 1 && j + k <= 2)) {
            --r;
        } else if (j >= k || (k <= 4 && j > 0)) {
            --j;
        } else {
            --k;
        }
    }

    std::string headText = head();
    headText.erase(headText.find_last_not_of(' ') + 1);
    std::string tailText = tail();
    tailText.erase(0, tailText.find_first_not_of(' '));
    return headText + kept() + tailText;
}

} // namespace Orvo::Vosk
