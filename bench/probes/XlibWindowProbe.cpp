// The baseline of the window benchmarks: the least an Xlib program does to show the same window as
// X11WindowProbe.cpp (a 640 by 480 window mapped, painted with one XPutImage; "size <w>x<h>" for
// another size) and, with "idle <seconds>", to wake every 40 ms for that long; else it waits until
// standard input closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    double idleSeconds = 0;
    unsigned width = 640, height = 480;
    // Arguments are read in pairs of a word and its value, so "idle 5 size 800x600" is taken at i
    // = 1 and i = 3. A last word without a value is ignored, and a size that doesn't parse as two
    // numbers exits with 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "idle") == 0)
            idleSeconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "size") == 0 && std::sscanf(argv[i + 1], "%ux%u", &width, &height) != 2)
            return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const int screen = DefaultScreen(dpy);
    XVisualInfo info{};
    if (!XMatchVisualInfo(dpy, screen, 24, TrueColor, &info))
        return 1;
    // A window whose visual may differ from its parent's needs its own colormap and border pixel,
    // or the server answers BadMatch. The border pixel stays at the zero set here.
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(dpy, RootWindow(dpy, screen), info.visual, AllocNone);
    attributes.event_mask = ExposureMask;
    const Window window =
        XCreateWindow(dpy, RootWindow(dpy, screen), 100, 100, width, height, 0, 24, InputOutput, info.visual,
                      CWColormap | CWEventMask | CWBorderPixel, &attributes);
    XMapWindow(dpy, window);
    XEvent event;
    // What is drawn before the window is viewable is lost, so painting waits for the first Expose.
    // The event mask was set at creation, before mapping, so that event can't be missed.
    do
        XNextEvent(dpy, &event);
    while (event.type != Expose);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The top byte is forced to 0xFF and the rest varies with the index: pixel 0 becomes
    // 0xFF000000, pixel 1 0xFF9E3779.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    XImage* image = XCreateImage(dpy, info.visual, 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                 width, height, 32, int(width) * 4);
    GC gc = XCreateGC(dpy, window, 0, nullptr);
    XPutImage(dpy, window, gc, image, 0, 0, 0, 0, width, height);
    // Returns once the server has processed the requests, so the line below isn't printed ahead of
    // the image.
    XSync(dpy, False);
    std::fputs("painted\n", stdout);
    std::fflush(stdout);

    if (idleSeconds > 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(idleSeconds);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
        while (std::chrono::steady_clock::now() < end) {
            // Wakes after 40 ms without traffic. Pending events are then drained, since unread
            // ones would make the next poll return at once and inflate the CPU figure.
            poll(&connection, 1, 40);
            while (XPending(dpy))
                XNextEvent(dpy, &event);
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        auto micros = [](const rusage& u) {
            return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec +
                   u.ru_stime.tv_usec;
        };
        std::printf("idle %ld\n", micros(after) - micros(before));
        std::fflush(stdout);
    } else {
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
    }
    // The pixels belong to the vector, and XDestroyImage would free them too if the pointer were
    // left in place.
    image->data = nullptr;
    XDestroyImage(image);
    XCloseDisplay(dpy);
    return 0;
}
