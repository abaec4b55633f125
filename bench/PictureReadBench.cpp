// PNG decoding of a 256 x 256 skin picture (a shaded button with soft edges on a transparent
// ground, written by the reader tests' PNG writer), by Picture::readPNG beside libpng's own
// one-call decoder into a plain buffer on the same file: the ratio is the reader's overhead.
#include <Mirra/Picture.h>

#include <Vosk/MemoryStream.h>

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PictureFiles.h"

namespace {

using PictureFiles::Bytes;

const Bytes& skinPNG()
{
    static const Bytes file = [] {
        PictureFiles::Pixels p{256, 256, {}};
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Distance outside a rounded rectangle inset by 16 with corners of radius 40.
                const double dx = std::max(0.0, std::abs(x - 127.5) - 72.0);
                const double dy = std::max(0.0, std::abs(y - 127.5) - 72.0);
                const double outside = std::hypot(dx, dy) - 40.0;
                const double coverage = std::clamp(0.5 - outside, 0.0, 1.0);
                const unsigned shade = unsigned(200 - y / 4);
                p.argb.push_back(unsigned(coverage * 255.0 + 0.5) << 24 | shade / 3 << 16 | shade / 2 << 8 |
                                 shade);
            }
        return PictureFiles::writePNG(p, {6, 8, false, false, 0});
    }();
    return file;
}

void BM_PictureReadPNG(benchmark::State& state)
{
    const Bytes& file = skinPNG();
    Orvo::Mirra::Picture picture;
    for (auto _ : state) {
        Orvo::Vosk::MemoryStream stream;
        stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, const_cast<uint8_t*>(file.data()),
                                       file.size());
        if (!picture.readPNG(stream, Orvo::Mirra::Picture::eOrientationVertical, true))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(picture.getData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
}

// The baseline: libpng's simplified reader straight into a BGRA buffer.
void BM_LibpngSimplifiedReadPNG(benchmark::State& state)
{
    const Bytes& file = skinPNG();
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
            state.SkipWithError("not read");
        image.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
}

BENCHMARK(BM_PictureReadPNG)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngSimplifiedReadPNG)->Unit(benchmark::kMicrosecond);

} // namespace
