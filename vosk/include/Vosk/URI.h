#pragma once
// URI: owns one retained CFURLRef (or none) and converts between file URLs and the colon paths of
// FileName. Not copyable.
#include <CoreFoundation/CFURL.h>

#include <string>

#include <Vosk/CharSequence.h>

namespace Orvo::Vosk {

class FileName;

class URI {
public:
    URI() noexcept = default;
    // Retains and holds `url` (null allowed).
    explicit URI(const CFURLRef& url);
    // Holds the file URL of the name (createFileLocation).
    explicit URI(const FileName& name);
    ~URI();
    URI(const URI&) = delete;
    URI& operator=(const URI&) = delete;

    // Holds the file URL of the name's colon path, a directory URL for a directory name; none when
    // the path has no URL (an unknown volume).
    void createFileLocation(const FileName& name);
    // Holds the URL whose UTF-8 text is `bytes`; false when there is none.
    bool createCanonicalLocation(const CharSequence& bytes);

    // The URL's text; empty without a URL.
    std::string get() const;
    // The colon path of the file URL, in Unicode form C. False without a URL or a file-system path;
    // also false, with `out` cleared, when the percent-decoded URL is not well-formed UTF-8.
    bool getFileNameString(std::string& out) const;
    // `out` made from getFileNameString (kind unset, then parsed); its result.
    bool getFileName(FileName& out) const;

    // The held URL; owned by this object.
    CFURLRef getURL() const noexcept { return m_url; }

private:
    void hold(CFURLRef url);

    CFURLRef m_url = nullptr;
};

} // namespace Orvo::Vosk
