#pragma once
// External: opens web pages and documents with the user's default handlers (Launch Services). No
// command interpreter sees the text: a document goes as a file URL, so a name with quotes, blanks
// or a leading dash is one argument that cannot be read as an option. Main thread.
namespace Orvo::Vosk {
class FileName;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class External {
public:
    // False for null; else openPreprocessedURL.
    static bool openURL(const char* url);
    // False for text that is no URL, or a URL without a scheme, or when nothing could be started;
    // each is said in one line on standard error (the latter by the opener, with its cause).
    static bool openPreprocessedURL(const char* url);
    // False for an empty file name; else its POSIX path as a file URL, opened as above.
    static bool openDoc(const Vosk::FileName& file);
};

} // namespace Orvo::Mirra
