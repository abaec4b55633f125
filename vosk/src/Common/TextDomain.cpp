#include "Vosk/TextDomain.h"

namespace Orvo::Vosk {

const std::string& GetTextDomain<const char*, std::string>::get(const char* const& key)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end())
        it = m_cache.emplace(key, key ? std::string(key) : std::string()).first;
    return it->second;
}

GetTextDomain<const char*, std::string>& GetLibraryTextDomain()
{
    static GetTextDomain<const char*, std::string> domain;
    return domain;
}

} // namespace Orvo::Vosk
