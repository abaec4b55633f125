#pragma once
// The sizes at which a reader with a size cap is tried, and the sparse files of those sizes: a hole
// after the real content costs neither disk nor time unless it is read.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvo_test {

struct SizeAroundCap {
    uintmax_t size;
    bool withinCap;
};

// A byte below the cap, the cap, a byte past it and 64 GiB.
inline std::vector<SizeAroundCap> sizesAroundCap(uintmax_t cap)
{
    return {{cap - 1, true}, {cap, true}, {cap + 1, false}, {uintmax_t(64) << 30, false}};
}

// Writes `head` at `path` (replacing what is there) and extends the file with a hole to `size`.
inline void writeSparseFile(const std::filesystem::path& path, const std::string& head, uintmax_t size)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    std::filesystem::resize_file(path, size);
}

} // namespace orvo_test
