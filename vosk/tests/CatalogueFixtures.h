#pragma once
// Fixtures of the translation tests: MO catalogues built in memory, temporary bundles holding the
// project's compiled catalogues, and the locale environment saved and restored.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <OrvoTesting/ScopedEnv.h>

namespace catalogue_test {

namespace fs = boost::filesystem;

// The catalogues compiled from i18n/ into the build tree: <LANG>.lproj/<domain>.mo.
inline fs::path compiledCatalogues()
{
    return VOSK_TEST_CATALOGUES;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// An MO catalogue: the header, the source table, the translation table, then the texts, each
// followed by a NUL. The fields stay writable so that tests can break them.
struct MOFile {
    uint32_t magic = 0x950412DE, revision = 0, count = 0, sources = 28, translations = 0;
    Pairs pairs;
    bool bigEndian = false;

    explicit MOFile(Pairs entries) : pairs(std::move(entries))
    {
        count = static_cast<uint32_t>(pairs.size());
        translations = sources + 8 * count;
    }

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> out;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<unsigned char>(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
        };
        put(magic);
        put(revision);
        put(count);
        put(sources);
        put(translations);
        put(0); // hash table size
        put(0); // hash table offset
        uint32_t text = 28 + 16 * static_cast<uint32_t>(pairs.size());
        std::string texts;
        std::vector<std::pair<uint32_t, uint32_t>> source, translation;
        for (const auto& pair : pairs) {
            source.push_back({static_cast<uint32_t>(pair.first.size()), text + uint32_t(texts.size())});
            texts += pair.first + '\0';
            translation.push_back({static_cast<uint32_t>(pair.second.size()), text + uint32_t(texts.size())});
            texts += pair.second + '\0';
        }
        for (const auto* table : {&source, &translation})
            for (const auto& [length, offset] : *table) {
                put(length);
                put(offset);
            }
        out.insert(out.end(), texts.begin(), texts.end());
        return out;
    }
};

// A temporary folder, removed with the object.
struct TempFolder {
    fs::path path = fs::canonical(fs::temp_directory_path()) / fs::unique_path("vosk-i18n-%%%%%%%%");
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

// <root>/Kessa.app in the macOS layout, with copies of the compiled <LANG>.lproj folders given.
inline fs::path makeBundle(const fs::path& root, const std::vector<std::string>& languages)
{
    fs::path bundle = root / "Kessa.app";
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    for (const std::string& language : languages) {
        fs::path from = compiledCatalogues() / (language + ".lproj");
        fs::path to = bundle / "Contents/Resources" / (language + ".lproj");
        fs::create_directories(to);
        for (const auto& file : fs::directory_iterator(from))
            fs::copy_file(file.path(), to / file.path().filename());
    }
    return bundle;
}

// The bundle object of a folder; the process keeps it.
inline CFBundleRef bundleAt(const fs::path& folder)
{
    CFStringRef path = CFStringCreateWithCString(nullptr, folder.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    CFRelease(path);
    return bundle;
}

// Sets the locale variables that choose the user's languages for the object's life.
class LocaleEnvironment : public orvo_test::ScopedEnv {
public:
    explicit LocaleEnvironment(const char* lang)
    {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            set(name, nullptr);
        if (lang)
            set("LANG", lang);
    }
};

} // namespace catalogue_test
