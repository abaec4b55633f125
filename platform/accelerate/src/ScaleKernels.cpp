// The Lanczos taps, the scalar kernels and the two-pass driver of the picture scaler.
#include "OrvoPlatform/ScaleKernels.h"

#include <algorithm>
#include <cmath>

namespace orvo::platform::scale {

uint8_t roundToByte(float value)
{
    // Nearest with halves to even, as the processor's default rounding (and SSE2's conversion).
    const long rounded = std::lrint(value);
    return static_cast<uint8_t>(std::clamp<long>(rounded, 0, 255));
}

namespace {

constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

// Lanczos window of three lobes; exactly 1 at 0 and exactly 0 at the other whole numbers, so a
// scale of 1 copies and whole-number phases need no taps beside the centre.
double lanczos(double x)
{
    x = std::fabs(x);
    if (x == 0.0)
        return 1.0;
    if (x >= kLobes || x == std::floor(x))
        return 0.0;
    const double px = kPi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

void horizontalScalar(const uint8_t* src, float* dst, const Taps& taps)
{
    for (size_t i = 0; i < taps.size(); ++i) {
        const uint8_t* p = src + size_t(taps.first[i]) * 4;
        const float* w = taps.weights.data() + taps.offset[i];
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < taps.count[i]; ++k, p += 4)
            for (int c = 0; c < 4; ++c)
                acc[c] = acc[c] + float(p[c]) * w[k];
        std::copy(acc, acc + 4, dst + i * 4);
    }
}

void verticalScalar(const float* const* rows, const float* weights, int32_t count, size_t n, uint8_t* dst)
{
    for (size_t i = 0; i < n; ++i) {
        float acc = 0.0f;
        for (int32_t k = 0; k < count; ++k)
            acc = acc + rows[k][i] * weights[k];
        dst[i] = roundToByte(acc);
    }
}

} // namespace

int32_t Taps::maxCount() const
{
    return count.empty() ? 0 : *std::max_element(count.begin(), count.end());
}

Taps makeTaps(size_t srcLength, size_t dstLength)
{
    Taps taps;
    taps.first.resize(dstLength);
    taps.count.resize(dstLength);
    taps.offset.resize(dstLength);
    const double ratio = double(srcLength) / double(dstLength);
    // Made smaller, the filter widens with the reduction so that every source pixel counts.
    const double stretch = std::max(1.0, ratio);
    const double support = kLobes * stretch;
    const int64_t last = int64_t(srcLength) - 1;
    std::vector<double> raw;
    for (size_t i = 0; i < dstLength; ++i) {
        const double centre = (double(i) + 0.5) * ratio;
        int64_t lo = std::max<int64_t>(0, int64_t(std::ceil(centre - support - 0.5)));
        int64_t hi = std::min<int64_t>(last, int64_t(std::floor(centre + support - 0.5)));
        raw.clear();
        for (int64_t j = lo; j <= hi; ++j)
            raw.push_back(lanczos((double(j) + 0.5 - centre) / stretch));
        // Drop the zero taps at both ends; the centre tap is never zero.
        size_t begin = 0, end = raw.size();
        while (begin < end && raw[begin] == 0.0)
            ++begin;
        while (end > begin && raw[end - 1] == 0.0)
            --end;
        double sum = 0.0;
        for (size_t k = begin; k < end; ++k)
            sum += raw[k];
        taps.offset[i] = taps.weights.size();
        if (end == begin || !(sum > 0.0)) {
            // Cannot happen for a window that holds its centre; kept as the nearest pixel.
            taps.first[i] = int32_t(std::clamp<int64_t>(int64_t(centre), 0, last));
            taps.count[i] = 1;
            taps.weights.push_back(1.0f);
            continue;
        }
        taps.first[i] = int32_t(lo + int64_t(begin));
        taps.count[i] = int32_t(end - begin);
        for (size_t k = begin; k < end; ++k)
            taps.weights.push_back(float(raw[k] / sum));
    }
    return taps;
}

Kernels scalarKernels()
{
    return Kernels{horizontalScalar, verticalScalar};
}

void scalePixels(const uint8_t* src, size_t srcWidth, size_t srcHeight, size_t srcRowBytes, uint8_t* dst,
                 size_t dstWidth, size_t dstHeight, size_t dstRowBytes, const Kernels& kernels)
{
    const Taps across = makeTaps(srcWidth, dstWidth);
    const Taps down = makeTaps(srcHeight, dstHeight);
    // The horizontally filtered rows live in a ring of as many rows as the widest vertical window;
    // each slot remembers which source row it holds, so a row is filtered again only when its slot
    // was taken by another.
    const size_t ring = size_t(down.maxCount());
    const size_t rowFloats = dstWidth * 4;
    std::vector<float> filtered(ring * rowFloats);
    std::vector<int64_t> slotRow(ring, -1);
    std::vector<const float*> rows(ring);
    for (size_t y = 0; y < dstHeight; ++y) {
        const int32_t first = down.first[y];
        const int32_t count = down.count[y];
        for (int32_t k = 0; k < count; ++k) {
            const int64_t row = int64_t(first) + k;
            const size_t slot = size_t(row) % ring;
            float* slotData = filtered.data() + slot * rowFloats;
            if (slotRow[slot] != row) {
                kernels.horizontal(src + size_t(row) * srcRowBytes, slotData, across);
                slotRow[slot] = row;
            }
            rows[size_t(k)] = slotData;
        }
        kernels.vertical(rows.data(), down.weights.data() + down.offset[y], count, rowFloats,
                         dst + y * dstRowBytes);
    }
}

} // namespace orvo::platform::scale
