// Login items as desktop entries in the XDG autostart folder.
#include <CoreServices/LSSharedFileList.h>
#include <CoreServices/MacErrors.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRuntime.h>
#include <CoreFoundation/CFString.h>
#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/RegularFile.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct OpaqueLSSharedFileListRef : objc_object {};

struct OpaqueLSSharedFileListItemRef : objc_object {
    std::string file; // the desktop entry's path
    std::string exec; // its Exec line when the item was made, escapes undone
};

const CFStringRef kLSSharedFileListSessionLoginItems = CFSTR("com.apple.LSSharedFileList.SessionLoginItems");
const CFStringRef kLSSharedFileListLoginItemHidden = CFSTR("com.apple.loginitem.HideOnLaunch");
const LSSharedFileListItemRef kLSSharedFileListItemLast = reinterpret_cast<LSSharedFileListItemRef>(1);
const LSSharedFileListItemRef kLSSharedFileListItemBeforeFirst = reinterpret_cast<LSSharedFileListItemRef>(2);
const char* const kOrvoLaunchHiddenArgument = "--orvo-launch-hidden";
const CFStringRef kOrvoLoginItemIconName = CFSTR("com.orvo.loginitem.IconName");
const CFStringRef kOrvoLoginItemComment = CFSTR("com.orvo.loginitem.Comment");

namespace {

void finalizeItem(CFTypeRef cf)
{
    static_cast<OpaqueLSSharedFileListItemRef*>(const_cast<void*>(cf))->~OpaqueLSSharedFileListItemRef();
}

const CFRuntimeClass s_listClass = {"__LSSharedFileList", nullptr, nullptr, nullptr, nullptr, nullptr};
const CFRuntimeClass s_itemClass = {
    "__LSSharedFileListItem", nullptr, &finalizeItem, nullptr, nullptr, nullptr};

CFTypeID itemTypeID()
{
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&s_itemClass);
    return typeID;
}

fs::path autostartFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".config" / "autostart";
    return {};
}

LSSharedFileListItemRef makeItem(const std::string& file, const std::string& exec)
{
    auto* item = _CFRuntimeCreate<OpaqueLSSharedFileListItemRef>(itemTypeID());
    if (item) {
        item->file = file;
        item->exec = exec;
    }
    return item;
}

// The key file's string escapes: \s \n \t \r \\ (what desktop entries use for values).
std::string unescapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string escapeValue(const std::string& value)
{
    std::string out;
    for (char c : value)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// Characters that make an Exec argument need quotes.
bool needsQuotes(const std::string& argument)
{
    return argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
}

// One Exec argument: quoted when it needs it ( " ` $ \ escaped inside), "%" doubled.
std::string quoteArgument(const std::string& argument)
{
    std::string out;
    const bool quoted = needsQuotes(argument);
    if (quoted)
        out += '"';
    for (char c : argument) {
        if (c == '%')
            out += "%%";
        else {
            if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
                out += '\\';
            out += c;
        }
    }
    if (quoted)
        out += '"';
    return out;
}

// The Exec line's arguments (after the key file's escapes were undone); field codes dropped.
std::vector<std::string> splitExec(const std::string& line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes too a literal "%" is written "%%".
            if (c == '\\' && i + 1 < line.size())
                current += line[++i];
            else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%')
                current += line[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == ' ' || c == '\t') {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
            continue;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < line.size()) {
            if (line[++i] == '%')
                current += '%';
        } else {
            current += c;
        }
        inArgument = true;
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

// Says a failure to add or remove an item on standard error, once per process for each text: a
// toggle chosen again against the same folder adds no line.
void sayOnce(const std::string& line)
{
    static std::mutex s_mutex;
    static std::set<std::string> s_said;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_said.insert(line).second)
        std::fprintf(stderr, "Login items: %s\n", line.c_str());
}

struct Entry {
    std::string exec;
    bool hidden = false;
};

// An entry larger than this is none of ours (ours is a few lines): it is not read, and reads as
// no entry.
constexpr size_t kMaxEntrySize = 1 << 20;

std::optional<Entry> readEntry(const fs::path& file)
{
    // A FIFO or a device at the entry's name is not waited on: it reads as no entry.
    std::string text;
    if (orvo::platform::readRegularFile(file.string(), kMaxEntrySize, text) != orvo::platform::FileRead::Read)
        return std::nullopt;
    std::istringstream in(text);
    Entry entry;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        value.erase(0, value.find_first_not_of(' '));
        if (key == "Exec")
            entry.exec = unescapeValue(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    return entry;
}

CFURLRef fileURL(const std::string& path, bool isDirectory)
{
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

std::string stringOf(CFStringRef string)
{
    if (!string)
        return {};
    std::vector<char> buffer(4096);
    return CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()),
                              kCFStringEncodingUTF8)
               ? std::string(buffer.data())
               : std::string();
}

// A string property's text; empty when it is missing, no string or more than one line.
std::string oneLineProperty(CFDictionaryRef properties, CFStringRef key)
{
    CFTypeRef value = CFDictionaryGetValue(properties, key);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    std::string text = stringOf(static_cast<CFStringRef>(value));
    return text.find_first_of("\n\r") == std::string::npos ? text : std::string();
}

// The program a file URL starts: a bundle folder's executable, or the file itself.
std::optional<std::string> programOf(CFURLRef url)
{
    UInt8 buffer[4096];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, buffer, sizeof(buffer)))
        return std::nullopt;
    std::error_code error;
    const fs::path path(reinterpret_cast<const char*>(buffer));
    if (fs::is_directory(path, error)) {
        std::string name;
        if (CFBundleRef bundle = CFBundleCreate(nullptr, url)) {
            CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleExecutable"));
            if (value && CFGetTypeID(value) == CFStringGetTypeID())
                name = stringOf(static_cast<CFStringRef>(value));
            CFRelease(bundle);
        }
        if (name.empty())
            name = path.stem().string();
        const fs::path program = path / "Contents" / "MacOS" / name;
        if (!fs::is_regular_file(program, error))
            return std::nullopt;
        return program.string();
    }
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    return path.string();
}

// The program that PATH gives for a bare command name, as a desktop starts one; empty when none.
fs::path findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string list = path;
    std::error_code error;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const fs::path candidate = fs::path(folder) / name;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// How Exec names the program. A path with a % in it is one some desktops do not start (they look
// for the program before they undo %%): such a program that PATH finds by its file name is named
// by that name alone; otherwise its path is kept and that is said.
std::string execProgram(const std::string& program)
{
    if (program.find('%') == std::string::npos)
        return quoteArgument(program);
    const std::string name = fs::path(program).filename().string();
    std::error_code error;
    const fs::path found = findInPath(name);
    if (!found.empty() && name.find('%') == std::string::npos && fs::equivalent(found, program, error) &&
        !error)
        return quoteArgument(name);
    std::fprintf(stderr, "Login items: %s holds a %%, so the item may not start at login on some desktops\n",
                 program.c_str());
    return quoteArgument(program);
}

// A file name for a new entry, from the program's name, unused in the folder.
fs::path freshEntryName(const fs::path& folder, const std::string& program)
{
    std::string stem;
    for (char c : fs::path(program).filename().string())
        stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    if (stem.empty() || stem[0] == '.')
        stem = "login-item" + stem;
    std::error_code error;
    for (int n = 1;; ++n) {
        const fs::path file = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".desktop");
        if (!fs::exists(file, error))
            return file;
    }
}

} // namespace

bool OrvoLaunchedHidden(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], kOrvoLaunchHiddenArgument) == 0)
            return true;
    return false;
}

LSSharedFileListRef LSSharedFileListCreate(CFAllocatorRef /*allocator*/, CFStringRef listType,
                                           CFTypeRef /*listOptions*/)
{
    if (!listType || !CFEqual(listType, kLSSharedFileListSessionLoginItems))
        return nullptr;
    static const CFTypeID typeID = _CFRuntimeRegisterClass(&s_listClass);
    return _CFRuntimeCreate<OpaqueLSSharedFileListRef>(typeID);
}

CFArrayRef LSSharedFileListCopySnapshot(LSSharedFileListRef list, UInt32* outSeed)
{
    if (outSeed)
        *outSeed = 0;
    if (!list)
        return nullptr;
    std::vector<std::string> files;
    std::error_code error;
    const fs::path folder = autostartFolder();
    if (!folder.empty())
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop" && it->is_regular_file(error))
                files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const std::string& file : files) {
        const std::optional<Entry> entry = readEntry(file);
        if (!entry || entry->hidden)
            continue;
        LSSharedFileListItemRef item = makeItem(file, entry->exec);
        CFArrayAppendValue(items, item);
        CFRelease(item);
    }
    return items;
}

OSStatus LSSharedFileListItemResolve(LSSharedFileListItemRef item, UInt32 /*flags*/, CFURLRef* outURL,
                                     FSRef* outRef)
{
    if (outURL)
        *outURL = nullptr;
    if (!item || !outURL)
        return paramErr;
    const std::vector<std::string> arguments = splitExec(item->exec);
    if (arguments.empty() || arguments[0].empty())
        return fnfErr;
    // A bare command name is the program PATH gives, as the desktop would start it.
    const fs::path named = arguments[0][0] == '/' ? fs::path(arguments[0]) : findInPath(arguments[0]);
    if (named.empty())
        return fnfErr;
    std::error_code error;
    const fs::path program = fs::canonical(named, error);
    if (error || !fs::is_regular_file(program, error))
        return fnfErr;
    // <name>.app/Contents/MacOS/<program> starts the bundle.
    const fs::path macOS = program.parent_path(), contents = macOS.parent_path(),
                   bundle = contents.parent_path();
    const bool inBundle =
        macOS.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app";
    const std::string target = inBundle ? bundle.string() : program.string();
    *outURL = fileURL(target, inBundle);
    if (outRef)
        outRef->path = target;
    return *outURL ? noErr : fnfErr;
}

LSSharedFileListItemRef LSSharedFileListInsertItemURL(LSSharedFileListRef list,
                                                      LSSharedFileListItemRef /*after*/,
                                                      CFStringRef displayName, IconRef /*icon*/, CFURLRef url,
                                                      CFDictionaryRef propertiesToSet,
                                                      CFArrayRef /*propertiesToClear*/)
{
    if (!list || !url)
        return nullptr;
    CFStringRef scheme = CFURLCopyScheme(url);
    const bool isFile = scheme && CFEqual(scheme, CFSTR("file"));
    if (scheme)
        CFRelease(scheme);
    const std::optional<std::string> program = isFile ? programOf(url) : std::nullopt;
    // A program whose path a key file cannot hold as one line is refused.
    if (!program || program->find_first_of("\n\r") != std::string::npos)
        return nullptr;
    bool hidden = false;
    std::string icon, comment;
    if (propertiesToSet) {
        CFTypeRef value = CFDictionaryGetValue(propertiesToSet, kLSSharedFileListLoginItemHidden);
        hidden = value && CFGetTypeID(value) == CFBooleanGetTypeID() &&
                 CFBooleanGetValue(static_cast<CFBooleanRef>(value));
        icon = oneLineProperty(propertiesToSet, kOrvoLoginItemIconName);
        comment = oneLineProperty(propertiesToSet, kOrvoLoginItemComment);
    }
    const fs::path folder = autostartFolder();
    if (folder.empty())
        return nullptr;
    if (const std::string made = orvo::platform::makeFolders(folder.string(), 0700); !made.empty()) {
        sayOnce("the item is not added: " + made);
        return nullptr;
    }
    std::string name = stringOf(displayName);
    if (name.empty() || name.find_first_of("\n\r") != std::string::npos)
        name = fs::path(*program).filename().string();
    std::string exec = execProgram(*program);
    if (hidden)
        exec += std::string(" ") + kOrvoLaunchHiddenArgument;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + escapeValue(name) + "\n";
    if (!comment.empty())
        text += "Comment=" + escapeValue(comment) + "\n";
    text += "Exec=" + escapeValue(exec) + "\n";
    if (!icon.empty())
        text += "Icon=" + escapeValue(icon) + "\n";
    text += "Terminal=false\n";
    const fs::path file = freshEntryName(folder, *program);
    if (const std::string written =
            orvo::platform::writeFileAtomically(file.string(), text.data(), text.size(), 0644);
        !written.empty()) {
        sayOnce("the item is not added: " + written);
        return nullptr;
    }
    return makeItem(file.string(), exec);
}

OSStatus LSSharedFileListItemRemove(LSSharedFileListRef list, LSSharedFileListItemRef item)
{
    if (!list || !item)
        return paramErr;
    if (::unlink(item->file.c_str()) == 0)
        return noErr;
    if (errno != ENOENT)
        sayOnce("the item is not removed: cannot remove " + item->file + ": " + std::strerror(errno));
    return fnfErr;
}
