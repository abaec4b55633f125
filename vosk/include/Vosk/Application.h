#pragma once
// The application's name and four-character signature, kept for the whole process.
// Set by the library's start-up; read by the message box (caption) and the file manager (creator).
// Not guarded: set them from one thread before other threads read them.
#include <Vosk/FileTypeMacMagic.h>

namespace Orvo::Vosk {

class Application {
public:
    // Copies the name, cut to its first 255 bytes; null gives the empty name.
    static void setName(const char* name);
    static void setSignature(FileTypeMacMagic signature) { s_appSignature = signature; }

    static char s_pAppName[256];            // NUL-terminated UTF-8; "Orvo" until set
    static FileTypeMacMagic s_appSignature; // "????" until set
};

} // namespace Orvo::Vosk
