// Cropping a long label with the string cropper, measured through a fake monospace font.
#include "Vosk/StringCropper.h"

#include <benchmark/benchmark.h>

#include <string>

using Orvo::Vosk::StringCropper;

namespace {

// Every character is 7 units wide; continuation bytes take no width.
int monospaceWidth(const char* s)
{
    int width = 0;
    for (; *s != 0; ++s) {
        if ((static_cast<unsigned char>(*s) & 0xC0u) != 0x80u) {
            width += 7;
        }
    }
    return width;
}

int monospaceFit(const char* s, int width)
{
    const char* p = s;
    for (int used = 0; *p != 0;) {
        if (used + 7 > width) {
            break;
        }
        used += 7;
        ++p;
        while ((static_cast<unsigned char>(*p) & 0xC0u) == 0x80u) {
            ++p;
        }
    }
    return static_cast<int>(p - s);
}

std::string longLabel()
{
    std::string label;
    while (label.size() < 600) {
        label += "Eingangsempfindlichkeit für Kanal Ä – Phono/Line, Direct Thru ✓ ";
    }
    return label;
}

void cropLongLabel(benchmark::State& state, StringCropper::eCropMode mode)
{
    const std::string label = longLabel();
    const StringCropper cropper(mode, "…");
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cropper.cropString(label, width, monospaceWidth, monospaceFit));
    }
}

} // namespace

BENCHMARK_CAPTURE(cropLongLabel, Append, StringCropper::CropAppend)->Arg(200)->Arg(1400);
BENCHMARK_CAPTURE(cropLongLabel, Prepend, StringCropper::CropPrepend)->Arg(200)->Arg(1400);
BENCHMARK_CAPTURE(cropLongLabel, Middle, StringCropper::CropMiddle)->Arg(200)->Arg(1400);
BENCHMARK_CAPTURE(cropLongLabel, Middle2, StringCropper::CropMiddle2)->Arg(200)->Arg(1400);
