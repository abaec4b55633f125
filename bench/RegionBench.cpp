// Region union and intersection over many small rectangles, as the paint path unites the invalid
// rectangles of every frame and clips them against widget areas.
#include "RegionPoolScope.h"
#include "Vosk/Region.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Orvo::Vosk::Rect;
using Orvo::Vosk::Region;

// Widget-sized rectangles scattered over a 1200 x 800 window.
std::vector<Rect> scatteredRects(int count, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> x(0, 1199), y(0, 799), size(4, 48);
    std::vector<Rect> rects(static_cast<size_t>(count));
    for (Rect& r : rects) {
        r.left = x(engine);
        r.top = y(engine);
        r.right = r.left + size(engine);
        r.bottom = r.top + size(engine);
    }
    return rects;
}

Region fastRegion(const std::vector<Rect>& rects)
{
    Region region;
    for (const Rect& r : rects)
        region.addFast(r);
    return region;
}

void BM_RegionAddFastRects(benchmark::State& state)
{
    RegionPoolScope pool;
    const std::vector<Rect> rects = scatteredRects(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        Region region;
        for (const Rect& r : rects)
            region.addFast(r);
        benchmark::DoNotOptimize(region.getCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegionAddFastRects)->Arg(16)->Arg(64)->Arg(256);

void BM_RegionAddRects(benchmark::State& state)
{
    RegionPoolScope pool;
    const std::vector<Rect> rects = scatteredRects(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        Region region;
        for (const Rect& r : rects)
            Region::add(region, region, Region(r));
        benchmark::DoNotOptimize(region.getCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegionAddRects)->Arg(16)->Arg(64)->Arg(256);

// Combines two regions of scattered rectangles with `op` (union or intersection).
template <void (*Op)(Region&, const Region&, const Region&)> void BM_RegionCombine(benchmark::State& state)
{
    RegionPoolScope pool;
    const int count = static_cast<int>(state.range(0));
    const Region a = fastRegion(scatteredRects(count, 1));
    const Region b = fastRegion(scatteredRects(count, 2));
    Region result;
    for (auto _ : state) {
        Op(result, a, b);
        benchmark::DoNotOptimize(result.getCount());
    }
}
BENCHMARK_TEMPLATE(BM_RegionCombine, &Region::add)->Name("BM_RegionAddRegions")->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_TEMPLATE(BM_RegionCombine, &Region::intersect)
    ->Name("BM_RegionIntersectRegions")
    ->Arg(16)
    ->Arg(64)
    ->Arg(256);

// One widget's clip against the frame's invalid region, as each widget paint does.
void BM_RegionIntersectRect(benchmark::State& state)
{
    RegionPoolScope pool;
    const Region invalid = fastRegion(scatteredRects(static_cast<int>(state.range(0)), 1));
    Region clipped;
    for (auto _ : state) {
        invalid.copyTo(clipped);
        clipped.intersect(Rect{300, 200, 700, 500});
        benchmark::DoNotOptimize(clipped.getCount());
    }
}
BENCHMARK(BM_RegionIntersectRect)->Arg(16)->Arg(64)->Arg(256);

} // namespace
