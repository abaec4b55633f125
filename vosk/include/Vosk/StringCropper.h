#pragma once
// StringCropper: shortens UTF-8 text to fit a width and marks the cut with a replacement text.
//
// The cropper knows no fonts: the caller passes two callbacks, one measuring a string and one telling how
// many bytes at the beginning of a string fit into a width. Both are called synchronously, on the calling
// thread, from inside cropString and the mode operations, always with NUL-terminated strings that live only
// for the call. Exceptions they throw pass to the caller, as do std::bad_function_call for an empty callback
// and std::out_of_range for malformed UTF-8. The cropper is a value, read-only while it crops.
//
// The file-name modes with an alias (4 and 6) fill the class-wide alias map of system folders on
// their first use and read it later, without a lock: crop in those modes from one thread only.
#include "Vosk/CharSequence.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Orvo::Vosk {

class FileName;

class StringCropper {
public:
    // The mode; any value outside 1..11 leaves the text unchanged.
    enum eCropMode : std::int32_t {
        CropNone = 0,                 // text unchanged
        CropAppend = 1,               // keep the beginning, replacement after it
        CropPrepend = 2,              // keep the end, replacement before it
        CropFileName = 3,             // colon-path cropping
        CropFileNameAlias = 4,        // as CropFileName, a system folder replaced by its alias
        CropFileNameNoColon = 5,      // as CropFileName, a trailing ':' removed
        CropFileNameAliasNoColon = 6, // both of the above
        CropShrink = 7,               // byte-wise shrinking
        CropShrink2 = 8,              // word-wise shrinking
        CropShrink3 = 9,              // abbreviations, then word-wise shrinking
        CropMiddle = 10,              // keep beginning and end, replacement in the middle
        CropMiddle2 = 11,             // balanced middle cut by characters
    };

    // Width of a NUL-terminated UTF-8 string, in the caller's unit.
    using tWidthCallback = std::function<int(const char*)>;
    // Number of bytes at the beginning of a NUL-terminated UTF-8 string that fit into the width; the count
    // ends on a character boundary. Counts outside the string are taken as its beginning or its end.
    using tFitCallback = std::function<int(const char*, int)>;

    // Order of the abbreviation map: a longer key before a shorter one, keys of one length by bytes.
    struct AbbreviationCompare {
        bool operator()(const std::string& a, const std::string& b) const noexcept;
    };

    StringCropper();
    StringCropper(eCropMode eMode, const CharSequence& replacement);

    // The text cropped to the width in this cropper's mode. A string fits when its measured width is at
    // most the width.
    std::string cropString(const CharSequence& text, int width, const tWidthCallback& widthOf,
                           const tFitCallback& fitOf) const;

    // The mode operations that cropString selects.
    std::string cropStringAppend(const CharSequence& text, const tWidthCallback& widthOf,
                                 const tFitCallback& fitOf, int width) const;
    std::string cropStringPrepend(const CharSequence& text, const tWidthCallback& widthOf,
                                  const tFitCallback& fitOf, int width) const;
    std::string cropStringMiddle(const CharSequence& text, const tWidthCallback& widthOf,
                                 const tFitCallback& fitOf, int width) const;
    std::string cropStringMiddle2(const CharSequence& text, const tWidthCallback& widthOf,
                                  const tFitCallback& fitOf, int width) const;
    // A colon path: its first component, the replacement and as many trailing components as fit
    // (modes 3 to 6; 4 and 6 first put a system folder's alias in place of the folder).
    std::string cropStringFileName(const CharSequence& text, const tWidthCallback& widthOf,
                                   const tFitCallback& fitOf, int width) const;
    // Squeezes out spaces, other bytes than letters and digits, repeated bytes and vowels, then cuts.
    std::string cropStringShrink(const CharSequence& text, const tWidthCallback& widthOf,
                                 const tFitCallback& fitOf, int width) const;
    // The same word by word, the words joined without a separator.
    std::string cropStringShrink2(const CharSequence& text, const tWidthCallback& widthOf,
                                  const tFitCallback& fitOf, int width) const;
    // The abbreviations of the abbreviation map first, then as cropStringShrink2.
    std::string cropStringShrink3(const CharSequence& text, const tWidthCallback& widthOf,
                                  const tFitCallback& fitOf, int width) const;

    // Fills the alias map with the system folders that exist (applications, application support,
    // shared user data, home, documents, music, pictures), once per process.
    static void initFileNameAliasMap();
    // Enters the folder's colon path (without its trailing ':') with the alias "[<folder name>]";
    // a path without a ':' inside is not entered.
    static void addAlias(const FileName& folder);

    // Folder path -> alias; built once, never cleared.
    static std::map<std::string, std::string> s_mapSymbolicFolders;

private:
    eCropMode m_eCropMode;
    std::string m_strReplacement;
    std::map<std::string, std::string, AbbreviationCompare> m_mapAbbreviations;
};

} // namespace Orvo::Vosk
