// The object pool against the heap: one object made and returned, and a batch of region-sized items
// made and returned in reverse, as a repaint does.
#include "Vosk/RegularAllocator.h"

#include <benchmark/benchmark.h>

#include <vector>

using Orvo::Vosk::DA::RegularAllocator;

namespace {

struct Item {
    int left, top, right, bottom;
    Item* next;
    Item* prev;
};

void BM_PoolOneObject(benchmark::State& state)
{
    RegularAllocator pool;
    pool.start(32, 8192, 0x666666);
    for (auto _ : state) {
        void* object = pool.allocate(32);
        benchmark::DoNotOptimize(object);
        pool.deallocate(object);
    }
    pool.stop();
}
BENCHMARK(BM_PoolOneObject);

void BM_HeapOneObject(benchmark::State& state)
{
    for (auto _ : state) {
        Item* object = new Item;
        benchmark::DoNotOptimize(object);
        delete object;
    }
}
BENCHMARK(BM_HeapOneObject);

void BM_PoolBatch(benchmark::State& state)
{
    RegularAllocator pool;
    pool.start(32, 8192, 0x666666);
    std::vector<void*> objects(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (void*& object : objects)
            object = pool.allocate(32);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            pool.deallocate(*it);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    pool.stop();
}
BENCHMARK(BM_PoolBatch)->Arg(1000)->Arg(20000);

void BM_HeapBatch(benchmark::State& state)
{
    std::vector<Item*> objects(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (Item*& object : objects)
            object = new Item;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            delete *it;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapBatch)->Arg(1000)->Arg(20000);

} // namespace
