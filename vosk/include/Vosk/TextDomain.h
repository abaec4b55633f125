#pragma once
// Text domains: the texts of the program translated into the interface language. A domain holds
// one catalogue (GetTextLoader) and a cache of the answers given; a text that the catalogue does
// not hold comes back unchanged, so the program runs untranslated without catalogues.
//
// The process keeps two domains, made on first use (thread-safe) and loaded then for the language
// chosen by GetTextLoader::initLocale; choosing the language later does not reload them.
// get() changes the cache without a lock: use a domain from the main thread.
#include <map>
#include <string>

#include "Vosk/GetTextLoader.h"

namespace Orvo::Vosk {

template <class Key, class Value> class GetTextDomain;

template <> class GetTextDomain<const char*, std::string> {
public:
    // Loads the catalogue `domainName` of the current bundle when a language is chosen.
    explicit GetTextDomain(const char* domainName);
    // A domain over an already loaded catalogue.
    explicit GetTextDomain(GetTextLoader loader);

    // The translation of `key`, valid as long as the domain. The cache is keyed by the key's
    // ADDRESS, not its text: keys must be string literals (text that neither moves nor changes
    // while the domain lives). Equal texts at different addresses are cached apart, and a key
    // whose text changes keeps its first answer.
    const std::string& get(const char* const& key);

private:
    std::map<const char*, std::string> m_cache; // key address -> answer
    GetTextLoader m_loader;
};

// The libraries' own texts (domain "lib"), such as the message box's button titles.
GetTextDomain<const char*, std::string>& GetLibraryTextDomain();
// The application's texts (domain "application").
GetTextDomain<const char*, std::string>& GetApplicationTextDomain();

} // namespace Orvo::Vosk
