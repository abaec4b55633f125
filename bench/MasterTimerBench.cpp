// One master tick with the subscriptions the control panel has: the main window's (one master
// period, key -10) plus a few more of longer periods, first the manager's pass over its list alone,
// then a whole tick through the Cocoa timer and the run loop (on the virtual clock), which is what
// the idle program pays 25 times a second.
#include <Mirra/EventTimerManager.h>
#include <OrvoTesting/VirtualTime.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Orvo::Mirra::EventData;
using Orvo::Mirra::EventTarget;
using Orvo::Mirra::EventTimerManager;
using Orvo::Mirra::kEventTimer;

class Counter : public EventTarget {
public:
    bool onEvent(unsigned id, EventData*) override
    {
        if (id != kEventTimer)
            return false;
        benchmark::DoNotOptimize(++ticks);
        return true;
    }

    long ticks = 0;
};

// The main window's subscription and `extra` more, of 80, 200 and 800 ms in turn.
void subscribe(std::vector<Counter>& targets)
{
    static const int kPeriods[] = {80, 200, 800};
    targets[0].setEventTimer(40, -10);
    for (size_t i = 1; i < targets.size(); ++i)
        targets[i].setEventTimer(kPeriods[(i - 1) % 3], static_cast<int>(i % 3));
}

void BM_MasterTickPass(benchmark::State& state)
{
    std::vector<Counter> targets(static_cast<size_t>(state.range(0)) + 1);
    EventTimerManager manager;
    subscribe(targets);
    for (auto _ : state)
        manager.notifySubscribers();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MasterTickPass)->Arg(0)->Arg(3)->Arg(15);

void BM_MasterTickThroughRunLoop(benchmark::State& state)
{
    orvo_test::ScopedVirtualTime time;
    {
        std::vector<Counter> targets(static_cast<size_t>(state.range(0)) + 1);
        EventTimerManager manager;
        subscribe(targets);
        for (auto _ : state)
            orvo_test::advanceBy(40ms);
        if (targets[0].ticks != static_cast<long>(state.iterations()))
            state.SkipWithError("the main window's subscription missed ticks");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MasterTickThroughRunLoop)->Arg(0)->Arg(3);

} // namespace
