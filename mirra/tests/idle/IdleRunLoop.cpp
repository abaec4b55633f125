// Idles as the control panel does for hours: the real main run loop with one master-timer
// subscription of one period (40 ms, key -10), for the number of seconds given (default 5).
// Prints the number of ticks received, so that a caller can tell that the loop really ran.
#include <CoreFoundation/CFRunLoop.h>
#include <Mirra/EventTimerManager.h>

#include <cstdio>
#include <cstdlib>

namespace {

class TickCounter : public Orvo::Mirra::EventTarget {
public:
    bool onEvent(unsigned id, Orvo::Mirra::EventData*) override
    {
        if (id != Orvo::Mirra::kEventTimer)
            return false;
        ++ticks;
        return true;
    }

    long ticks = 0;
};

} // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 5.0;
    if (!(seconds > 0))
        seconds = 5.0;

    Orvo::Mirra::EventTimerManager manager;
    TickCounter counter;
    Orvo::Mirra::HEventTimer timer = counter.setEventTimer(40, -10);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false);
    counter.killEventTimer(timer);

    std::printf("ticks %ld\n", counter.ticks);
    return counter.ticks > 0 ? 0 : 1;
}
