// libFuzzer harness of login items (desktop entries in the autostart folder). The first byte picks
// what the rest is:
//   even: a desktop entry as another program or a hand edit may leave it; the folder's snapshot
//         is taken and every item resolved, which must not crash;
//   odd:  a file name; a program of that name (a bundle's executable when bit 1 is set) is made,
//         inserted as a login item and resolved, which must give back the program (or bundle)
//         unless the name holds a line break, which the entry cannot hold and insertion refuses.
// Everything lives below a folder of the harness's own in /tmp (XDG_CONFIG_HOME points there).
// Build with clang and -DORVO_FUZZ=ON, then run:
//   orvo_login_item_fuzz -max_len=256 <corpus folder>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <CoreServices/LSSharedFileList.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The harness's folder, made once: config/autostart and programs/ below it.
const fs::path& root()
{
    static const fs::path s_root = [] {
        char pattern[] = "/tmp/orvo-login-item-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        const fs::path folder = fs::canonical(pattern);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        fs::create_directories(folder / "config/autostart");
        fs::create_directories(folder / "programs");
        return folder;
    }();
    return s_root;
}

void empty(const fs::path& folder)
{
    std::error_code ignored;
    for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
        fs::remove_all(it->path(), ignored);
}

void writeFile(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string pathOf(CFURLRef url)
{
    UInt8 buffer[4096];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
        return {};
    return reinterpret_cast<const char*>(buffer);
}

// Resolves every item of the folder's snapshot; answers the last resolved path and the count.
std::string resolveAll(LSSharedFileListRef list, CFIndex& count)
{
    std::string last;
    CFArrayRef items = LSSharedFileListCopySnapshot(list, nullptr);
    count = items ? CFArrayGetCount(items) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        auto item = static_cast<LSSharedFileListItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(items, i)));
        CFURLRef url = nullptr;
        if (LSSharedFileListItemResolve(item, 0, &url, nullptr) == noErr && url) {
            last = pathOf(url);
            CFRelease(url);
        }
    }
    if (items)
        CFRelease(items);
    return last;
}

void roundTrip(LSSharedFileListRef list, std::string name, bool bundle)
{
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.size() > 200)
        name.resize(200);
    if (name.empty() || name == "." || name == "..")
        return;
    const fs::path programs = root() / "programs";
    const fs::path target = bundle ? programs / (name + ".app") : programs / name;
    const fs::path program = bundle ? target / "Contents/MacOS" / name : target;
    std::error_code error;
    fs::create_directories(program.parent_path(), error);
    writeFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all, error);
    if (!fs::is_regular_file(program, error))
        return;

    const std::string path = target.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()), bundle);
    if (!url)
        return;
    CFStringRef displayName =
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(name.data()),
                                static_cast<CFIndex>(name.size()), kCFStringEncodingUTF8, false);
    const void* keys[] = {kLSSharedFileListLoginItemHidden};
    const void* values[] = {name.size() % 2 ? kCFBooleanTrue : kCFBooleanFalse};
    CFDictionaryRef properties = CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks);
    LSSharedFileListItemRef item = LSSharedFileListInsertItemURL(list, kLSSharedFileListItemLast, displayName,
                                                                 nullptr, url, properties, nullptr);
    CFRelease(properties);
    if (displayName)
        CFRelease(displayName);
    CFRelease(url);

    const bool lineBreak = name.find_first_of("\r\n") != std::string::npos;
    if (!item) {
        if (!lineBreak) {
            std::fprintf(stderr, "a login item for %s was not written\n", path.c_str());
            std::abort();
        }
        return;
    }
    CFIndex count = 0;
    const std::string resolved = resolveAll(list, count);
    if (lineBreak || count != 1 || resolved != path) {
        std::fprintf(stderr, "the login item for %s resolves to %s (%ld items)\n", path.c_str(),
                     resolved.c_str(), static_cast<long>(count));
        std::abort();
    }
    if (LSSharedFileListItemRemove(list, item) != noErr)
        std::abort();
    CFRelease(item);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const fs::path& folder = root();
    empty(folder / "config/autostart");
    empty(folder / "programs");
    LSSharedFileListRef list = LSSharedFileListCreate(nullptr, kLSSharedFileListSessionLoginItems, nullptr);
    if (!list)
        std::abort();
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        writeFile(folder / "config/autostart/entry.desktop", rest);
        CFIndex count = 0;
        resolveAll(list, count);
    } else {
        roundTrip(list, rest, data[0] & 2);
    }
    CFRelease(list);
    return 0;
}
