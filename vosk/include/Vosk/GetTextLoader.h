#pragma once
// GetTextLoader: the source-to-translated texts of one translation catalogue, read from a GNU
// gettext MO file, and the process's interface language, a three-letter code ("ENG", "DEU",
// "FRA", "JPN", "ITA", "SPA").
//
// Catalogues come from outside: every count, offset and length is checked against the file's
// size, and a catalogue that fails a check adds nothing. Loaders and the language are not guarded:
// choose the language before any domain is made, and use a loader from one thread.
#include <cstddef>
#include <map>
#include <string>

#include <CoreFoundation/CFBundle.h>

#include "Vosk/CharSequence.h"

namespace Orvo::Vosk {

class GetTextLoader {
public:
    // The interface language. First byte 0: none chosen yet; 1 followed by 0: chosen to be none;
    // otherwise a NUL-terminated code of at most 15 characters.
    static char s_Locale[16];

    // Chooses the language for the current bundle (see the overload).
    static void initLocale(const char* code);
    // Chooses the language. With a bundle: getLocaleIdentifier(code) for a non-empty code, else the
    // bundle's preferred localisation through getLocaleIdentifier, "ENG" when it offers none.
    // Without a bundle: getLocaleIdentifier(code), or no language for a null code.
    static void initLocale(CFBundleRef bundle, const char* code);

    // Loads the catalogue `domain`.mo of the current bundle's resources (see the overload).
    bool loadLocaleDomain(const char* domain, const char* code);
    // Loads the resource `domain`.mo in the subfolder `code`.lproj of the bundle's resources (in
    // the resources folder itself for a null code). False when there is no bundle or catalogue,
    // or the catalogue is malformed.
    bool loadLocaleDomain(CFBundleRef bundle, const char* domain, const char* code);
    // The most a catalogue file may hold (ours hold a few KiB).
    static constexpr size_t kMaxCatalogueBytes = size_t(16) << 20;

    // Loads the MO file at a POSIX path; false when it cannot be read or is malformed, or when it
    // holds more than kMaxCatalogueBytes, which is said in one line on standard error.
    bool loadFile(const char* path);
    // Adds the pairs of an MO catalogue held in memory, in either byte order, replacing earlier
    // translations of the same texts. Texts end at their first NUL, so a plural entry is kept
    // under its singular text with its first form; the header entry (empty source) is skipped.
    // A malformed catalogue (wrong magic, a revision other than 0, a table or text that does
    // not lie inside `size` bytes) adds nothing and gives false.
    bool loadDomain(const unsigned char* data, size_t size);

    // The translation of `key`, or `key` itself when the catalogue does not hold it; valid as
    // long as the loader and the key. A null key gives the empty text.
    CharSequence getLoadedText(const char* key) const;

private:
    std::map<std::string, std::string> m_collTexts; // source text -> translated text
};

// The language code for a language name or tag, by its first two letters in any case: "ja" and
// "jp" give "JPN", "fr" "FRA", "de" "DEU", "it" "ITA", "es" and "sp" "SPA"; names beginning with
// "ger" ('German', the code 'ger') also give "DEU"; anything else, null included, gives "ENG".
const char* getLocaleIdentifier(const char* name);

} // namespace Orvo::Vosk
