#include <OrvoPlatform/KessaFlash.h>

#include <OrvoPlatform/AtomicFile.h>
#include <OrvoPlatform/RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace orvo::platform::usb {

namespace {

constexpr uint8_t kMagic[4] = {'K', 'S', 'F', 1};
constexpr size_t kBytesPerChannel = 3;
constexpr size_t kFileSize = sizeof(kMagic) + kBytesPerChannel * std::tuple_size<KessaSettings>::value;

} // namespace

std::vector<uint8_t> encodeKessaFlash(const KessaSettings& flash)
{
    std::vector<uint8_t> bytes(std::begin(kMagic), std::end(kMagic));
    for (const KessaChannelSettings& channel : flash) {
        bytes.push_back(channel.directThru ? 1 : 0);
        bytes.push_back(channel.inputMode & 1);
        bytes.push_back(channel.multicoreCable ? 1 : 0);
    }
    return bytes;
}

std::optional<KessaSettings> decodeKessaFlash(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != kFileSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    KessaSettings flash;
    size_t pos = sizeof(kMagic);
    for (KessaChannelSettings& channel : flash) {
        for (size_t i = 0; i < kBytesPerChannel; ++i)
            if (bytes[pos + i] > 1)
                return std::nullopt;
        channel.directThru = bytes[pos] != 0;
        channel.inputMode = bytes[pos + 1];
        channel.multicoreCable = bytes[pos + 2] != 0;
        pos += kBytesPerChannel;
    }
    return flash;
}

KessaSettings loadKessaFlashFile(const std::string& path, std::string* unreadable, bool* malformed)
{
    if (malformed)
        *malformed = false;
    // A FIFO or a device at the name is not waited on.
    std::FILE* in = openRegularFileStream(path);
    if (!in) {
        // No file, or a file where a folder on the way should be (saving says that one): nothing
        // to keep.
        if (unreadable && errno != ENOENT && errno != ENOTDIR)
            *unreadable = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return {};
    }
    // One byte more than a good file holds is enough to tell that a file is too long.
    std::vector<uint8_t> bytes(kFileSize + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) {
        if (unreadable)
            *unreadable = std::strerror(error);
        return {};
    }
    const std::optional<KessaSettings> flash = decodeKessaFlash(bytes);
    if (malformed)
        *malformed = !flash && !bytes.empty();
    return flash.value_or(KessaSettings{});
}

bool saveKessaFlashFile(const std::string& path, const KessaSettings& flash, std::string* error)
{
    const std::vector<uint8_t> bytes = encodeKessaFlash(flash);
    std::string failure = writeFileAtomically(path, bytes.data(), bytes.size(), 0600);
    if (error)
        *error = failure;
    return failure.empty();
}

} // namespace orvo::platform::usb
