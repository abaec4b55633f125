#pragma once
// The settings a simulated Kessa keeps per input channel, its flash memory, and the small file
// format in which the demo mode keeps that flash between runs.
//
// File format (16 bytes): the magic "KSF" and the format version 1, then for each channel A to D
// three bytes: Direct Thru, input mode, Multicore Cable, each 0 or 1. A file of any other size,
// magic or value is malformed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::platform::usb {

struct KessaChannelSettings {
    bool directThru = false;
    uint8_t inputMode = 0; // 1 Phono, 0 Line
    bool multicoreCable = false;

    bool operator==(const KessaChannelSettings& other) const
    {
        return directThru == other.directThru && inputMode == other.inputMode &&
               multicoreCable == other.multicoreCable;
    }
    bool operator!=(const KessaChannelSettings& other) const { return !(*this == other); }
};

// Channels A to D, which the interface numbers 3, 5, 7 and 9.
using KessaSettings = std::array<KessaChannelSettings, 4>;

// The file's bytes for `flash`.
std::vector<uint8_t> encodeKessaFlash(const KessaSettings& flash);
// The flash held in `bytes`, or nothing when they are malformed.
std::optional<KessaSettings> decodeKessaFlash(const std::vector<uint8_t>& bytes);

// Reads the flash from the file at `path`; a missing or malformed file gives the factory settings
// (all off, Line). So does a file that is there but cannot be read: one that is no regular file (a
// FIFO is not waited on) or may not be read; then `unreadable`, when given, receives the reason, so
// that the caller can leave that file as it is rather than replace it. `malformed`, when given, is
// set when the file was read and holds bytes that are no flash (an empty file holds nothing to
// lose and is none), so that the caller can keep it aside before it is written over.
KessaSettings loadKessaFlashFile(const std::string& path, std::string* unreadable = nullptr,
                                 bool* malformed = nullptr);
// Writes the flash to `path` atomically (AtomicFile.h), so a crash leaves the old file or the new
// one and no link planted in the folder is followed. False when it cannot be written, with the
// reason in `error` when given. The folder must exist.
bool saveKessaFlashFile(const std::string& path, const KessaSettings& flash, std::string* error = nullptr);

} // namespace orvo::platform::usb
