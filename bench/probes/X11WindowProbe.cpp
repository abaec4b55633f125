// A program with one window on the X11 back-end, for the window benchmarks (X11WindowBench.cpp):
// maps a 640 by 480 window, paints and presents it, and once the server has it writes "painted" to
// standard output. Then, with "idle <seconds>", it sleeps in the run loop for that long with a 40 ms
// repeating timer (the master timer's period); else it waits until standard input closes.
#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/X11Display.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace orvo::platform::display;

class Sink final : public DisplayEventSink {
public:
    // As AppKit's queue does, a post wakes the main loop: the run waiting for the expose ends.
    void post(DisplayEvent event) override
    {
        if (std::holds_alternative<ExposeEvent>(event)) {
            exposed = true;
            CFRunLoopStop(CFRunLoopGetMain());
        }
    }
    bool exposed = false;
};

long cpuMicros(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

void tick(CFRunLoopTimerRef, void* info)
{
    ++*static_cast<long*>(info);
}

void stdinClosed(CFRunLoopSourceRef, int fd, void*)
{
    char buffer[64];
    if (read(fd, buffer, sizeof buffer) <= 0)
        CFRunLoopStop(CFRunLoopGetMain());
}

} // namespace

int main(int argc, char** argv)
{
    Sink sink;
    orvo::platform::x11::X11Display display;
    if (!display.start(sink))
        return 1;
    auto peer = display.createWindow(1, {{{100, 100}, {640, 480}}, 1 | 2, 0, "Probe"});
    peer->setVisible(true);
    while (!sink.exposed)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, true);
    BackBuffer& buffer = peer->backBuffer();
    for (size_t i = 0; i < buffer.pixels.size(); ++i)
        buffer.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    peer->present({0, 0, buffer.width, buffer.height});
    XSync(display.connection(), False);
    std::fputs("painted\n", stdout);
    std::fflush(stdout);

    long ticks = 0;
    if (argc > 2 && std::strcmp(argv[1], "idle") == 0) {
        CFRunLoopTimerContext context{0, &ticks, nullptr, nullptr, nullptr};
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        CFRunLoopTimerRef timer =
            CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 0.04, 0.04, 0, 0, tick, &context);
        CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, std::atof(argv[2]), false);
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::printf("idle %ld\n", cpuMicros(after) - cpuMicros(before));
        std::fflush(stdout);
    } else {
        CFRunLoopSourceRef input =
            _CFRunLoopSourceCreateForFileDescriptor(nullptr, 0, 0, stdinClosed, nullptr);
        CFRunLoopAddSource(CFRunLoopGetMain(), input, kCFRunLoopCommonModes);
        CFRunLoopRun();
        CFRunLoopSourceInvalidate(input);
        CFRelease(input);
    }
    peer.reset();
    display.stop();
    return 0;
}
