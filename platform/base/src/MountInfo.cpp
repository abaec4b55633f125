#include "OrvoPlatform/MountInfo.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>

namespace orvo::platform {

namespace {

bool isOctal(char c, char highest) { return c >= '0' && c <= highest; }

std::string unescapeField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && isOctal(field[i + 1], '3') && isOctal(field[i + 2], '7') &&
            isOctal(field[i + 3], '7')) {
            out += static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Fields 5 (mount point) and 6 (options) of one line; false when it has fewer.
bool parseLine(std::string_view line, MountEntry& entry)
{
    std::string_view fields[6];
    size_t count = 0;
    size_t start = 0;
    while (count < 6 && start <= line.size()) {
        size_t end = line.find(' ', start);
        end = end == std::string_view::npos ? line.size() : end;
        fields[count++] = line.substr(start, end - start);
        start = end + 1;
    }
    if (count < 6 || fields[4].empty())
        return false;
    entry.mountPoint = unescapeField(fields[4]);
    entry.readOnly = fields[5] == "ro" || fields[5].substr(0, 3) == "ro,";
    return true;
}

struct MountTable {
    std::mutex mutex;
    int fd = -1;
    MountSnapshot snapshot;
    bool loaded = false;
};

std::string readAll(int fd)
{
    std::string text;
    if (lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        MountEntry entry;
        if (parseLine(text.substr(start, end - start), entry))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

MountSnapshot currentMounts()
{
    static auto* s_pTable = new MountTable; // never destroyed: paths convert during static destruction
    std::lock_guard<std::mutex> lock(s_pTable->mutex);
    if (s_pTable->fd < 0) {
        s_pTable->fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        s_pTable->loaded = false;
    }
    bool changed = false;
    if (s_pTable->fd >= 0) {
        pollfd events{s_pTable->fd, POLLPRI, 0};
        changed = poll(&events, 1, 0) > 0 && (events.revents & (POLLPRI | POLLERR));
    }
    if (!s_pTable->loaded || changed) {
        s_pTable->snapshot.entries = s_pTable->fd >= 0 ? parseMountInfo(readAll(s_pTable->fd))
                                                       : std::vector<MountEntry>{};
        ++s_pTable->snapshot.generation;
        s_pTable->loaded = true;
    }
    return s_pTable->snapshot;
}

} // namespace orvo::platform
