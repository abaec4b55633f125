#pragma once
// Translation domains: a text of the program is looked up by its address and answered in the
// chosen language.
//
// INTERIM: no catalogue is loaded yet; get() answers every key unchanged. The domain keeps the
// answer per key address, so a returned reference stays valid as long as the domain.
// Not guarded: use a domain from the main thread.
#include <map>
#include <string>

namespace Orvo::Vosk {

template <class Key, class Value> class GetTextDomain;

template <> class GetTextDomain<const char*, std::string> {
public:
    const std::string& get(const char* const& key);

private:
    std::map<const char*, std::string> m_cache;
};

// The library's own domain ("lib"); made on first use.
GetTextDomain<const char*, std::string>& GetLibraryTextDomain();

} // namespace Orvo::Vosk
