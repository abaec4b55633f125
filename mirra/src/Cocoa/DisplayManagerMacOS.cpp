// The display manager's platform side: the screens from NSScreen, and a re-read one second after
// each display reconfiguration that changes something.
#include "Mirra/DisplayManager.h"

#include <CoreFoundation/CFRunLoop.h>
#include <CoreGraphics/CGDisplayConfiguration.h>
#include <Foundation/NSArray.h>
#include <Mirra/Application.h>
#include <objc/message.h>

#include <algorithm>
#include <cmath>

namespace Orvo::Mirra {

namespace {

// What a screen's frame and visibleFrame answer (points, origin at the bottom left of the main
// screen, y upwards).
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

constexpr CGDisplayChangeSummaryFlags kRelevantChanges =
    kCGDisplaySetMainFlag | kCGDisplaySetModeFlag | kCGDisplayAddFlag | kCGDisplayRemoveFlag |
    kCGDisplayEnabledFlag | kCGDisplayDisabledFlag | kCGDisplayMirrorFlag | kCGDisplayUnMirrorFlag |
    kCGDisplayDesktopShapeChangedFlag;

ScreenRect rectOf(id screen, SEL op)
{
    return screen ? msg<ScreenRect>(screen, op) : ScreenRect{};
}

int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}

// The rectangle in top-down coordinates below the top of a main screen `mainHeight` high.
Vosk::Rect topDown(const ScreenRect& r, double mainHeight)
{
    Vosk::Rect rect;
    rect.left = truncated(r.x);
    rect.top = truncated(mainHeight - r.y - r.height);
    rect.right = rect.left + truncated(r.width);
    rect.bottom = rect.top + truncated(r.height);
    return rect;
}

void timerFired(CFRunLoopTimerRef timer, void*)
{
    DisplayManager::onDisplayChange();
    if (Application* app = Application::getApplication()) {
        EventData none;
        app->sendEvent(kEventDisplaysChanged, &none);
    }
    if (DisplayManager::s_setPendingTimers.erase(timer)) {
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
}

void reconfigured(CGDirectDisplayID, CGDisplayChangeSummaryFlags flags, void*)
{
    if (!(flags & kRelevantChanges))
        return;
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1.0, 0, 0, 0, &timerFired, nullptr);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
    DisplayManager::s_setPendingTimers.insert(timer);
}

} // namespace

bool DisplayManager::init()
{
    if (!s_bInited) {
        s_bInited = true;
        CGDisplayRegisterReconfigurationCallback(&reconfigured, nullptr);
        onDisplayChange();
    }
    return !s_collDisplays.empty();
}

void DisplayManager::deInit()
{
    if (!s_bInited)
        return;
    s_bInited = false;
    s_collDisplays.clear();
    CGDisplayRemoveReconfigurationCallback(&reconfigured, nullptr);
    for (void* pending : s_setPendingTimers) {
        auto timer = static_cast<CFRunLoopTimerRef>(pending);
        CFRunLoopRemoveTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
        CFRunLoopTimerInvalidate(timer);
        CFRelease(timer);
    }
    s_setPendingTimers.clear();
}

void DisplayManager::onDisplayChange()
{
    void* pool = objc_autoreleasePoolPush();
    s_collDisplays.clear();
    s_rectDisplayBounds = Vosk::Rect{0, 0, 1, 1};

    Class screenClass = objc_getClass("NSScreen");
    NSArray* screens =
        screenClass ? msg<NSArray*>(reinterpret_cast<id>(screenClass), OBJC_SELECTOR("screens")) : nil;
    const NSUInteger count = screens ? screens->count() : 0;
    const double mainHeight = count ? rectOf(screens->objectAtIndex(0), OBJC_SELECTOR("frame")).height : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        id screen = screens->objectAtIndex(i);
        double scale = 1.0;
        if (msg<BOOL>(screen, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("backingScaleFactor")))
            scale = msg<double>(screen, OBJC_SELECTOR("backingScaleFactor"));
        Display display;
        display.frame = topDown(rectOf(screen, OBJC_SELECTOR("frame")), mainHeight);
        display.workArea = topDown(rectOf(screen, OBJC_SELECTOR("visibleFrame")), mainHeight);
        display.highResolution = std::fabs(scale - 1.0) > 0.001f;
        display.present = true;
        s_collDisplays.push_back(display);
        s_rectDisplayBounds.left = std::min(s_rectDisplayBounds.left, display.frame.left);
        s_rectDisplayBounds.top = std::min(s_rectDisplayBounds.top, display.frame.top);
        s_rectDisplayBounds.right = std::max(s_rectDisplayBounds.right, display.frame.right);
        s_rectDisplayBounds.bottom = std::max(s_rectDisplayBounds.bottom, display.frame.bottom);
    }
    if (s_collDisplays.empty()) {
        s_collDisplays.push_back(Display{});
        s_rectDisplayBounds = s_collDisplays.front().frame;
    } else {
        detectVerticalLayout();
        std::sort(s_collDisplays.begin(), s_collDisplays.end(), Display::tSorter{s_bVerticalDisplays});
    }
    objc_autoreleasePoolPop(pool);
}

} // namespace Orvo::Mirra
