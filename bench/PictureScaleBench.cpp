// Smooth picture scaling (vImageScale_ARGB8888's resampler): the SSE2 kernels beside the scalar
// reference on the same pixels, enlarging a 256 x 256 skin picture to 512 x 512 and halving it.
#include "OrvoPlatform/ScaleKernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

namespace scale = orvo::platform::scale;

void scaleBody(benchmark::State& state, const scale::Kernels& kernels)
{
    const size_t src = 256, dst = size_t(state.range(0));
    std::vector<uint8_t> in(src * src * 4), out(dst * dst * 4);
    std::mt19937 engine(5);
    for (uint8_t& b : in)
        b = uint8_t(engine());
    for (auto _ : state) {
        scale::scalePixels(in.data(), src, src, src * 4, out.data(), dst, dst, dst * 4, kernels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dst * dst));
}

void BM_ScaleScalar(benchmark::State& state)
{
    scaleBody(state, scale::scalarKernels());
}

void BM_ScaleSSE2(benchmark::State& state)
{
    scaleBody(state, scale::sse2Kernels());
}

BENCHMARK(BM_ScaleScalar)->Arg(512)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleSSE2)->Arg(512)->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace
