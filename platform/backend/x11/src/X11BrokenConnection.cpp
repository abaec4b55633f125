// Xlib on a broken connection. Apart from the rest of the back-end: Xlib's internal header defines
// names (min, max, Data, BOOL) that the back-end's other headers clash with.
#include <X11/Xlibint.h>
#include <X11/extensions/Xext.h>

namespace orvo::platform::x11 {

// X11Connection.h
void dropQueuedRequests(Display* dpy);
void quietMissingExtensionsOfBrokenConnections();

void dropQueuedRequests(Display* dpy)
{
    // Xlib's flush keeps the buffer as it is once the connection broke, and a request that no
    // longer fits is written through a null pointer. Nothing is sent any more: the buffer starts
    // again empty, with no last request for the next one to be merged with.
    static xReq s_noRequest{};
    dpy->bufptr = dpy->buffer;
    dpy->last_req = reinterpret_cast<char*>(&s_noRequest);
}

namespace {

XextErrorHandler s_missingExtension = nullptr; // the handler before, which reports it

int missingExtension(Display* dpy, const char* name, const char* reason)
{
    // An extension asked of a connection that broke is not missing: the broken connection was said.
    if (dpy->flags & XlibDisplayIOError)
        return 0;
    return s_missingExtension ? s_missingExtension(dpy, name, reason) : 0;
}

} // namespace

void quietMissingExtensionsOfBrokenConnections()
{
    if (!s_missingExtension)
        s_missingExtension = XSetExtensionErrorHandler(missingExtension);
}

} // namespace orvo::platform::x11
