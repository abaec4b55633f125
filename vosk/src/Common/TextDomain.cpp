#include "Vosk/TextDomain.h"

#include <utility>

namespace Orvo::Vosk {

GetTextDomain<const char*, std::string>::GetTextDomain(const char* domainName)
{
    if (static_cast<unsigned char>(GetTextLoader::s_Locale[0]) >= 2)
        m_loader.loadLocaleDomain(domainName, GetTextLoader::s_Locale);
}

GetTextDomain<const char*, std::string>::GetTextDomain(GetTextLoader loader) : m_loader(std::move(loader)) {}

const std::string& GetTextDomain<const char*, std::string>::get(const char* const& key)
{
    auto it = m_cache.find(key);
    if (it == m_cache.end())
        it = m_cache.emplace(key, m_loader.getLoadedText(key).str()).first;
    return it->second;
}

GetTextDomain<const char*, std::string>& GetLibraryTextDomain()
{
    static GetTextDomain<const char*, std::string> domain("lib");
    return domain;
}

GetTextDomain<const char*, std::string>& GetApplicationTextDomain()
{
    static GetTextDomain<const char*, std::string> domain("application");
    return domain;
}

} // namespace Orvo::Vosk
