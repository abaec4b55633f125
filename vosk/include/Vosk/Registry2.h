#pragma once
// Registry2: the library's settings store over preferences domains. A key (tKey) opens one
// domain with mode bits and reads and writes 32-bit integers and booleans (stored as 0 and 1).
//
// Mode bits:
//   0x1   read: synchronise the domain when the key opens
//   0x2   write: synchronise when opening; probe write access; synchronise on flush and close
//   0x4   create: a missing preferences file does not make opening fail; probes write access and
//         synchronises on flush and close like 0x2
//   0x8   per user: check the user's own file; read values from the current user's domain
//   0x10  all users: check the all-users file; read and write for any user on this host
//   0x20  through the defaults tool: write and delete with administrator rights (ignored as root)
//   0x80  require a file: with 0x1, opening fails unless a checked file exists; reads fall back
//         on the all-users scope
//   0x100 skip the user file: with 0x81, check the user's file only when 0x8 is set
// The control panel opens its domain with 0xF. Main thread in this program; the calls take the
// preferences lock (Vosk/Autolock.h).
#include <Vosk/Registry2KeyCF.h>

#include <cstddef>
#include <string>

namespace Orvo::Vosk {

class Registry2 {
public:
    enum : unsigned {
        eModeRead = 0x1,
        eModeWrite = 0x2,
        eModeCreate = 0x4,
        eModeUser = 0x8,
        eModeAllUsers = 0x10,
        eModeDefaultsTool = 0x20,
        eModeRequireFile = 0x80,
        eModeSkipUserFile = 0x100,
    };

    // A handle with inline storage for one key. Every operation before createData, or after
    // disposeData, answers false.
    class tKey {
    public:
        tKey() = default;
        ~tKey() { disposeData(); }
        tKey(const tKey&) = delete;
        tKey& operator=(const tKey&) = delete;

        // Builds an empty (closed) key, disposing of the one held.
        void createData();
        // Closes and destroys the key and clears the storage.
        void disposeData();

        bool open(const std::string& domain, unsigned mode);
        // Writes the domain's changes now (when the mode writes).
        void flush() const;
        bool setValueBool(const char* name, bool value);
        // True and the stored value (non-zero is true) when found; `value` is untouched otherwise.
        bool getValueBool(const char* name, bool& value) const;

        static constexpr size_t kStorageSize = 80;

        // The key inside; null without one.
        DETAIL::Registry2KeyCF* key() { return m_bHasData ? data() : nullptr; }
        const DETAIL::Registry2KeyCF* key() const { return m_bHasData ? data() : nullptr; }

    private:
        DETAIL::Registry2KeyCF* data() const
        {
            return reinterpret_cast<DETAIL::Registry2KeyCF*>(const_cast<unsigned char*>(m_storage));
        }

        alignas(alignof(std::max_align_t)) unsigned char m_storage[kStorageSize] = {};
        bool m_bHasData = false;
    };
};

} // namespace Orvo::Vosk
