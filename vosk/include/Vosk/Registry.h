#pragma once
// Registry: the old preferences interface, which reads lists of strings by key through an
// implementation installed in s_pImpl. None is installed in this program, so get finds nothing.
// Calls are serialised by the preferences lock (Vosk/Autolock.h).
#include <string>
#include <vector>

namespace Orvo::Vosk {

class Registry {
public:
    // Where a value is looked for; what each scope means is the implementation's.
    enum eGetMode { eCurrentUser = 0, eAllUsers = 1, eGlobalDomain = 2 };

    class Impl {
    public:
        virtual ~Impl() = default;
        // The number of values found for `key`, which are appended to `values`.
        virtual int get(const char* key, std::vector<std::string>& values, eGetMode mode) = 0;
        virtual void deInit() = 0;
    };

    // The implementation's answer; 0 without an implementation.
    static int get(const char* key, std::vector<std::string>& values, eGetMode mode);
    // Shuts the implementation down and deletes it, if one is installed. True.
    static bool deInit();

    static Impl* s_pImpl; // owned
};

} // namespace Orvo::Vosk
