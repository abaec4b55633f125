#include "OrvoPlatform/MountInfo.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace orvo::platform {

namespace {

constexpr size_t kMaxMountInfoBytes = 4u << 20;
constexpr size_t kMaxMountInfoLines = 65536;
constexpr size_t kMaxFieldBytes = 4096;

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// The field with its "\ooo" escapes decoded; false when it decodes to a NUL or grows too long. A
// backslash that starts no escape stands for itself.
bool unescapeField(std::string_view field, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\' && field.size() - i > 3 && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            c = static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 |
                                  (field[i + 3] - '0'));
            i += 3;
        }
        if (c == '\0' || out.size() == kMaxFieldBytes)
            return false;
        out += c;
    }
    return true;
}

// Whether the comma-separated option list holds "ro".
bool hasReadOnlyOption(std::string_view options)
{
    while (!options.empty()) {
        size_t comma = options.find(',');
        if (options.substr(0, comma) == "ro")
            return true;
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

// One line: id parent major:minor root mount-point options [optional...] - type source super-options.
bool parseLine(std::string_view line, MountEntry& fs)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    if (fields.size() < 10)
        return false;
    auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    if (fields.end() - separator < 4)
        return false;
    if (!unescapeField(fields[4], fs.mountPoint) || fs.mountPoint.empty() || fs.mountPoint[0] != '/')
        return false;
    if (!unescapeField(separator[2], fs.source) || separator[1].empty())
        return false;
    fs.type = std::string(separator[1]);
    fs.readOnly = hasReadOnlyOption(fields[5]) || hasReadOnlyOption(separator[3]);
    return true;
}

// The text of the open mountinfo file, at most kMaxMountInfoBytes of it.
std::string readMountInfo(int fd)
{
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[16384];
    while (text.size() < kMaxMountInfoBytes) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::min(static_cast<size_t>(n), kMaxMountInfoBytes - text.size()));
    }
    return text;
}

struct MountTable {
    std::mutex mutex;
    int fd = -1;
    pid_t owner = 0; // the process that opened fd: a forked child reads its own table
    MountSnapshot snapshot;
    bool loaded = false;
};

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    text = text.substr(0, kMaxMountInfoBytes);
    for (size_t lines = 0; !text.empty() && lines < kMaxMountInfoLines; ++lines) {
        size_t end = text.find('\n');
        MountEntry fs;
        if (parseLine(text.substr(0, end), fs))
            mounts.push_back(std::move(fs));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return mounts;
}

MountSnapshot currentMounts()
{
    static auto* s_pTable = new MountTable; // never destroyed: paths convert during static destruction
    std::lock_guard<std::mutex> lock(s_pTable->mutex);
    if (s_pTable->fd >= 0 && s_pTable->owner != getpid()) {
        close(s_pTable->fd);
        s_pTable->fd = -1;
    }
    if (s_pTable->fd < 0) {
        s_pTable->fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        s_pTable->owner = getpid();
        s_pTable->loaded = false;
    }
    bool changed = false;
    if (s_pTable->fd >= 0) {
        // The kernel marks the open table with a priority event when a mount changed it.
        pollfd events{s_pTable->fd, POLLPRI, 0};
        changed = poll(&events, 1, 0) > 0 && (events.revents & (POLLPRI | POLLERR)) != 0;
    }
    if (!s_pTable->loaded || changed) {
        s_pTable->snapshot.entries =
            s_pTable->fd >= 0 ? parseMountInfo(readMountInfo(s_pTable->fd)) : std::vector<MountEntry>{};
        ++s_pTable->snapshot.generation;
        s_pTable->loaded = true;
    }
    return s_pTable->snapshot;
}

} // namespace orvo::platform
