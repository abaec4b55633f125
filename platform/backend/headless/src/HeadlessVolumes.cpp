#include "OrvoPlatform/HeadlessVolumes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace orvo::platform::headless {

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
            c = static_cast<char>((field[i + 1] - '0') << 6 | (field[i + 2] - '0') << 3 | (field[i + 3] - '0'));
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
bool parseLine(std::string_view line, MountedFileSystem& fs)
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
    fs.removable = false;
    return true;
}

std::string readMachineMountInfo()
{
    std::string text;
    int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    while (text.size() < kMaxMountInfoBytes) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::min(static_cast<size_t>(n), kMaxMountInfoBytes - text.size()));
    }
    close(fd);
    return text;
}

} // namespace

std::vector<MountedFileSystem> parseMountInfo(std::string_view text)
{
    std::vector<MountedFileSystem> mounts;
    text = text.substr(0, kMaxMountInfoBytes);
    for (size_t lines = 0; !text.empty() && lines < kMaxMountInfoLines; ++lines) {
        size_t end = text.find('\n');
        MountedFileSystem fs;
        if (parseLine(text.substr(0, end), fs))
            mounts.push_back(std::move(fs));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return mounts;
}

HeadlessVolumes& HeadlessVolumes::shared()
{
    static HeadlessVolumes s_volumes;
    return s_volumes;
}

std::vector<MountedFileSystem> HeadlessVolumes::mountedFileSystems() const
{
    std::vector<MountedFileSystem> mounts = parseMountInfo(readMachineMountInfo());
    mounts.insert(mounts.end(), m_collTestMounts.begin(), m_collTestMounts.end());
    return mounts;
}

bool HeadlessVolumes::mount(MountedFileSystem fs)
{
    if (fs.mountPoint.empty() || fs.mountPoint[0] != '/')
        return false;
    m_collTestMounts.push_back(fs);
    if (m_changeHandler)
        m_changeHandler(fs, true);
    return true;
}

bool HeadlessVolumes::unmount(const std::string& mountPoint)
{
    auto latest = std::find_if(m_collTestMounts.rbegin(), m_collTestMounts.rend(),
                               [&](const MountedFileSystem& fs) { return fs.mountPoint == mountPoint; });
    if (latest == m_collTestMounts.rend())
        return false;
    MountedFileSystem fs = std::move(*latest);
    m_collTestMounts.erase(std::next(latest).base());
    if (m_changeHandler)
        m_changeHandler(fs, false);
    return true;
}

} // namespace orvo::platform::headless
