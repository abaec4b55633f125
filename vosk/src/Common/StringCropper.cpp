#include "Vosk/StringCropper.h"

#include <boost/regex/pending/unicode_iterator.hpp>
#include <boost/tokenizer.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "Vosk/FileManager.h"
#include "Vosk/FileName.h"
#include "Vosk/StringUtil.h"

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

// Letters and digits are the ASCII ones; every byte of a multi-byte character is neither.
bool isLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasDigit(const std::string& word)
{
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void removeNonLetterOrDigit(std::string& s)
{
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return !isLetterOrDigit(c); }), s.end());
}

void collapseRuns(std::string& s)
{
    s.erase(std::unique(s.begin(), s.end()), s.end());
}

// Removes every `vowel` but one at position 0.
void removeVowel(std::string& s, char vowel)
{
    if (s.size() > 1) {
        s.erase(std::remove(s.begin() + 1, s.end(), vowel), s.end());
    }
}

// A byte count from the fit callback, kept inside the string.
std::size_t clampCount(int count, std::size_t size)
{
    return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), size);
}

const char* const s_DoubleVocals[] = {"ei", "ie", "ou", "ue"};
const char s_Vocals[] = "eaiou";

// The system folders of the alias map, in the order they are looked up: Folder Manager domain and
// folder type.
struct AliasFolder {
    short domain;
    FileTypeMacMagic type;
};
constexpr short kOnAppropriateDisk = -32767;
constexpr short kLocalDomain = -32765;
constexpr short kUserDomain = -32763;
constexpr AliasFolder kAliasFolders[] = {
    {kOnAppropriateDisk, 0x61707073}, // 'apps' applications
    {kLocalDomain, 0x61737570},       // 'asup' application support
    {kOnAppropriateDisk, 0x73646174}, // 'sdat' shared user data
    {kOnAppropriateDisk, 0x63757372}, // 'cusr' the user's home folder
    {kUserDomain, 0x646F6373},        // 'docs' documents
    {kUserDomain, 0xB5646F63},        // 'µdoc' music
    {kUserDomain, 0x70646F63},        // 'pdoc' pictures
};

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

std::map<std::string, std::string> StringCropper::s_mapSymbolicFolders;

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
        return cropStringFileName(text, widthOf, fitOf, width);
    case CropShrink:
        return cropStringShrink(text, widthOf, fitOf, width);
    case CropShrink2:
        return cropStringShrink2(text, widthOf, fitOf, width);
    case CropShrink3:
        return cropStringShrink3(text, widthOf, fitOf, width);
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

void StringCropper::initFileNameAliasMap()
{
    static bool s_bSymbolicFoldersInitialized = false;
    if (s_bSymbolicFoldersInitialized) {
        return;
    }
    for (const AliasFolder& entry : kAliasFolders) {
        FileName folder;
        if (getSystemFolder(entry.domain, entry.type, folder, false)) {
            addAlias(folder);
        }
    }
    s_bSymbolicFoldersInitialized = true;
}

void StringCropper::addAlias(const FileName& folder)
{
    std::string key = folder.getVolume() + folder.getDirectory();
    if (!key.empty() && key.back() == FileName::DIR_SEPARATOR) {
        key.pop_back();
    }
    const std::size_t last = key.rfind(FileName::DIR_SEPARATOR);
    if (last == std::string::npos) {
        return;
    }
    s_mapSymbolicFolders[key] = fmt::format("[{}]", key.substr(last + 1));
}

std::string StringCropper::cropStringFileName(const CharSequence& text, const tWidthCallback& widthOf,
                                              const tFitCallback& fitOf, int width) const
{
    const Text source(text);
    const std::string path = source.str.substr(0, source.length);
    const bool alias = m_eCropMode == CropFileNameAlias || m_eCropMode == CropFileNameAliasNoColon;
    const bool noColon = m_eCropMode == CropFileNameNoColon || m_eCropMode == CropFileNameAliasNoColon;

    // A folder of the alias map at the beginning becomes its alias. The folder must end where a
    // component of the path ends: the home folder "Disk:Users:me" is no alias for "Disk:Users:meg".
    // The map is walked in key order up to the first key that sorts after the path's beginning.
    std::string work;
    if (alias) {
        initFileNameAliasMap();
        for (const auto& [folder, folderAlias] : s_mapSymbolicFolders) {
            const int order = path.compare(0, folder.size(), folder);
            if (order < 0) {
                break;
            }
            if (order == 0 &&
                (path.size() == folder.size() || path[folder.size()] == FileName::DIR_SEPARATOR)) {
                work = folderAlias + path.substr(folder.size());
                break;
            }
        }
    }
    if (work.empty()) {
        work = path;
    }
    if (noColon && !work.empty() && work.back() == FileName::DIR_SEPARATOR) {
        work.pop_back();
    }

    if (widthOf(work.c_str()) <= width) {
        return work;
    }
    const auto prepend = [&] { return cropStringPrepend(CharSequence(work), widthOf, fitOf, width); };
    if (widthOf(m_strReplacement.c_str()) > width) {
        return prepend();
    }
    // The head ends after the first ':', the tail starts at a ':' (a final ':' is part of the tail).
    std::size_t first = work.find(FileName::DIR_SEPARATOR);
    std::size_t last = work.rfind(FileName::DIR_SEPARATOR);
    if (first == std::string::npos || first == last) {
        return prepend();
    }
    if (last + 1 == work.size()) {
        last = work.rfind(FileName::DIR_SEPARATOR, last - 1);
        if (first == last) {
            return prepend();
        }
    }
    const auto candidateOf = [&] { return work.substr(0, first + 1) + m_strReplacement + work.substr(last); };
    // Growing stops once a candidate comes within this slack of the width.
    const long long closeEnough = static_cast<long long>(width) - 10;

    std::string candidate = candidateOf();
    int candidateWidth = widthOf(candidate.c_str());
    if (candidateWidth > width) {
        return prepend();
    }
    // Grow the tail and the head by one component in turn, the tail first.
    for (bool tailTurn = true; candidateWidth < closeEnough; tailTurn = !tailTurn) {
        std::string best = std::move(candidate);
        if (tailTurn) {
            last = work.rfind(FileName::DIR_SEPARATOR, last - 1);
        } else {
            first = work.find(FileName::DIR_SEPARATOR, first + 1);
        }
        if (first == last) {
            return best;
        }
        candidate = candidateOf();
        candidateWidth = widthOf(candidate.c_str());
        if (candidateWidth > width) {
            return best;
        }
    }
    return candidate;
}

std::string StringCropper::cropStringShrink(const CharSequence& text, const tWidthCallback& widthOf,
                                            const tFitCallback& fitOf, int width) const
{
    if (width < 1) {
        return std::string();
    }
    const Text source(text);
    std::string s = source.str.substr(0, source.length);
    if (widthOf(s.c_str()) <= width) {
        return s;
    }
    // Applies one step; true when it changed the string and the result fits.
    const auto changedAndFits = [&](const auto& change) {
        const std::string before = s;
        change();
        return s != before && widthOf(s.c_str()) <= width;
    };
    if (changedAndFits([&] { s.erase(std::remove(s.begin(), s.end(), ' '), s.end()); }) ||
        changedAndFits([&] { removeNonLetterOrDigit(s); }) || changedAndFits([&] { collapseRuns(s); })) {
        return s;
    }
    for (const char* pair : s_DoubleVocals) {
        const auto erasePairs = [&] {
            for (std::size_t pos = s.find(pair, 1); pos != std::string::npos; pos = s.find(pair, 1)) {
                s.erase(pos, 2);
            }
        };
        if (changedAndFits(erasePairs)) {
            return s;
        }
    }
    for (const char* vowel = s_Vocals; *vowel != 0; ++vowel) {
        if (changedAndFits([&] { removeVowel(s, *vowel); })) {
            return s;
        }
    }
    s.resize(clampCount(fitOf(s.c_str(), width), s.size()));
    return s;
}

std::string StringCropper::cropStringShrink2(const CharSequence& text, const tWidthCallback& widthOf,
                                             const tFitCallback& fitOf, int width) const
{
    const int available = std::max(width, 0);
    const Text source(text);
    const std::string input = source.str.substr(0, source.length);
    if (widthOf(input.c_str()) <= available) {
        return input;
    }
    const boost::char_separator<char> spaces(" ");
    const boost::tokenizer<boost::char_separator<char>> tokens(input, spaces);
    std::vector<std::string> words(tokens.begin(), tokens.end());

    std::string joined;
    // Joins the words without a separator; true when that fits.
    const auto joinedFits = [&] {
        joined.clear();
        for (const std::string& word : words) {
            joined += word;
        }
        return widthOf(joined.c_str()) <= available;
    };

    for (std::string& word : words) {
        removeNonLetterOrDigit(word);
        if (!word.empty()) {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
    }
    if (joinedFits()) {
        return joined;
    }
    for (std::string& word : words) {
        collapseRuns(word);
    }
    if (joinedFits()) {
        return joined;
    }
    for (std::string& word : words) {
        for (char vowel : {'e', 'a', 'i', 'o', 'u'}) {
            removeVowel(word, vowel);
        }
    }
    if (joinedFits()) {
        return joined;
    }
    for (std::size_t length : {5, 4, 3, 2}) {
        for (std::string& word : words) {
            if (word.size() > length && !hasDigit(word)) {
                word.resize(length);
            }
        }
        if (joinedFits()) {
            return joined;
        }
    }
    joined.resize(clampCount(fitOf(joined.c_str(), available), joined.size()));
    return joined;
}

std::string StringCropper::cropStringShrink3(const CharSequence& text, const tWidthCallback& widthOf,
                                             const tFitCallback& fitOf, int width) const
{
    const int available = std::max(width, 0);
    const Text source(text);
    std::string s = source.str.substr(0, source.length);
    if (widthOf(s.c_str()) <= available) {
        return s;
    }
    for (const auto& [word, abbreviation] : m_mapAbbreviations) {
        for (std::size_t pos = StringUtil::findPosOfSubStringNoCase(s, word, 0); pos < s.size();
             pos = StringUtil::findPosOfSubStringNoCase(s, word, pos + abbreviation.size())) {
            s.erase(pos, word.size());
            s.insert(pos, abbreviation);
            if (widthOf(s.c_str()) <= available) {
                return s;
            }
        }
    }
    return cropStringShrink2(CharSequence(s), widthOf, fitOf, available);
}

} // namespace Orvo::Vosk
