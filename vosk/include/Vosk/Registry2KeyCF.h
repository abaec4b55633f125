#pragma once
// Registry2KeyCF: one preferences domain opened through Core Foundation preferences with the mode
// bits of Registry2 (Vosk/Registry2.h); values are 32-bit integers.
//
// The per-user scope is the current user's application domain; the all-users scope any user on
// the current host. Opening, reading, writing and removing take the preferences lock
// (Vosk/Autolock.h); close and flush take none.
#include <Vosk/ScopedCFTypeRef.h>

#include <CoreFoundation/CFString.h>

#include <cstdint>
#include <string>

namespace Orvo::Vosk::DETAIL {

class Registry2KeyCF {
public:
    Registry2KeyCF() = default;
    ~Registry2KeyCF() { close(); }
    Registry2KeyCF(const Registry2KeyCF&) = delete;
    Registry2KeyCF& operator=(const Registry2KeyCF&) = delete;

    // Closes the key, then opens `domain` with `mode`. False and closed when a preferences file
    // that the mode requires is missing (or the home folder is unknown for a per-user mode);
    // false but open when the probe of the mode fails (write access, the defaults tool).
    bool open(const std::string& domain, unsigned mode);
    // Synchronises an open key whose mode writes (0x2 or 0x4), then forgets the domain.
    void close();
    // Synchronises a key whose mode writes, in its scope.
    void flush() const;

    // Stores the value unless it is stored already; a failed synchronisation restores the value
    // found before, or removes the new one. True when the value is stored.
    bool setValue(const std::string& name, int value);
    // A number (signed 8 to 64 bits, 64-bit cut to its low 32 bits) or a boolean (1, 0); other
    // kinds read as absent. `value` changes only when found.
    bool getValue(const std::string& name, int& value) const;
    bool removeValue(const std::string& name);

    static bool getS32ValueFromRef(int& value,
                                   const orvo::corefoundation::detail::ScopedCFTypeRef<CFTypeRef>& ref);

    bool isOpen() const { return m_bOpen; }
    const std::string& domain() const { return m_strDomain; }
    uint32_t flags() const { return m_uFlags; }

private:
    bool synchronize() const; // in the scope of the flags: all users with 0x10, else per user
    bool copyValue(const std::string& name, bool allUsers, int& value) const;
    bool storeValue(const std::string& name, int value); // under the lock: set and synchronise

    std::string m_strDomain;                                             // UTF-8
    orvo::corefoundation::detail::ScopedCFTypeRef<CFStringRef> m_domain; // null while closed
    uint32_t m_uFlags = 0;                                               // the mode bits in effect
    uint32_t m_uFallbackScope = 0; // 0, or 0x10: reads fall back on all users
    bool m_bOpen = false;
};

} // namespace Orvo::Vosk::DETAIL
