// NSWindow and NSView over the headless display: geometry, the display pass into the back buffer,
// the routing of mouse and key events, closing, resizing, monitors and the input context.
#include <AppKit/AppKit.h>
#include <CoreGraphics/CoreGraphics.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvo::platform;
using headless::HeadlessDisplay;

// Drives one NSWindow through the headless display and checks what comes out: lines in g_log, and
// the pixels and state of the back-end window. A view class built with the Objective-C runtime
// turns drawing, events and resizes into log lines, and the monitor, delegate and text client of
// single tests append to the same log. A test posts input through display() or changes the window,
// calls run() to have it handled, then compares, so the order of the lines is the order of the
// calls. The fixture empties the log after the first display, which leaves a test with only what
// it caused itself.
std::vector<std::string> g_log;

std::string text(NSString* s)
{
    // A std::string must not be built from a null pointer, so nil gets a visible text of its own.
    return s ? s->UTF8String() : "(nil)";
}

// A flipped view that paints itself in one colour and logs what it receives.
Class testViewClass()
{
    // A class name can be registered only once per process, while the fixture asks for the class
    // before each test; the static runs the lambda the first time and keeps its result.
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSView::objcClass(), "AppKitWindowTestView", 0);
        objc::addMethod(c, sel("isFlipped"), [](id, SEL) -> BOOL { return YES; });
        // NSView answers NO by default. Without this the window would not make the view its first
        // responder, and the key tests would log nothing from it.
        objc::addMethod(c, sel("acceptsFirstResponder"), [](id, SEL) -> BOOL { return YES; });
        objc::addMethod(c, sel("drawRect:"), [](NSView* self, SEL, NSRect rect) {
            const NSRect* rects = nullptr;
            NSInteger count = 0;
            // Only the count is used: the rect argument is the box around all dirty parts, and the
            // count tells whether they were still kept apart.
            self->getRectsBeingDrawn(&rects, &count);
            g_log.push_back("draw " + std::to_string(int(rect.size.width)) + "x" +
                            std::to_string(int(rect.size.height)) + " parts " + std::to_string(count));
            CGContextRef ctx = NSGraphicsContext::currentContext()->CGContext();
            // Red covers x 0 to 10 and blue x 10 to 20, both y 0 to 5 from the top. The pixel
            // checks rely on these edges: (15, 4) is blue, (15, 5) is already outside.
            CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
            CGContextFillRect(ctx, CGRectMake(0, 0, 10, 5)); // the top-left corner: the view is flipped
            CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
            CGContextFillRect(ctx, CGRectMake(10, 0, 10, 5));
        });
        // One body serves all these selectors; the op argument says which one was called, and its
        // name starts the log line.
        for (const char* name :
             {"mouseDown:", "mouseUp:", "mouseDragged:", "rightMouseDown:", "scrollWheel:", "keyDown:",
              "keyUp:", "flagsChanged:", "mouseEntered:", "mouseExited:", "mouseMoved:"}) {
            objc::addMethod(c, sel(name), [](NSView* self, SEL op, NSEvent* event) {
                // A nil view stands for the window's base coordinates, so the log holds positions
                // in the view's own top-down system. The int casts below drop fractions.
                const NSPoint p = self->convertPointFromView(event->locationInWindow(), nil);
                std::string line = std::string(sel_getName(op)) + " " + std::to_string(int(p.x)) + "," +
                                   std::to_string(int(p.y));
                // The count is logged for the left press alone, which keeps the lines of drags and
                // releases free of it.
                if (event->type() == NSEventTypeLeftMouseDown)
                    line += " clicks " + std::to_string(event->clickCount());
                // For a key press the characters replace the position, which says nothing about a
                // key. They are read only here because characters belong to key events.
                if (event->type() == NSEventTypeKeyDown)
                    line = std::string(sel_getName(op)) + " " + text(event->characters()) +
                           (event->isARepeat() ? " repeat" : "");
                g_log.push_back(line);
            });
        }
        objc::addMethod(c, sel("setFrameSize:"), [](NSView* self, SEL op, NSSize size) {
            // The inherited method has to run as well, since it is what changes the frame; the
            // line is logged after it returns.
            msgSuper<void>(objc_getClass("AppKitWindowTestView"), self, op, size);
            g_log.push_back("setFrameSize " + std::to_string(int(size.width)) + "x" +
                            std::to_string(int(size.height)));
        });
        // Instances can be allocated only after registration, so this comes last, with all methods
        // in place.
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

class AppKitWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is global and outlives a test, so lines from the one before must go first.
        g_log.clear();
        pool = objc_autoreleasePoolPush();
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 200, 40, 30),
                                                        NSWindowStyleMaskTitled | NSWindowStyleMaskClosable,
                                                        NSBackingStoreBuffered, YES);
        // Otherwise close() would release the window, and the release() in TearDown would be one
        // too many. It also lets tests ask a closed window for its state.
        window->setReleasedWhenClosed(NO);
        view = msg<NSView*>(msg<id>(testViewClass(), sel("alloc")), sel("initWithFrame:"),
                            NSMakeRect(0, 0, 40, 30));
        // With both flags the view takes up the whole growth of the content view, which the resize
        // test depends on.
        view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        window->contentView()->addSubview(view);
        // The superview now holds the view, so the reference from alloc is given up. The view
        // member is a borrowed pointer, valid while the view stays in the window or a test retains
        // it.
        view->release();
        window->makeKeyAndOrderFront(nil);
        run();
        // Showing the window draws the view for the first time; those lines are dropped here.
        g_log.clear();
    }
    void TearDown() override
    {
        window->close();
        window->release();
        objc_autoreleasePoolPop(pool);
        // Runs what closing left in the queue, so that it does not reach into the next test.
        orvo_test::runUntilIdle();
    }
    static void run() { orvo_test::runUntilIdle(); }
    // Takes the newest back-end window, so there must be at least one: back() of an empty list is
    // undefined.
    headless::HeadlessWindow& peer() { return *HeadlessDisplay::current().windows().back(); }
    display::WindowId wid() { return peer().id(); }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }

    // As a member it is built before SetUp and destroyed after TearDown, so each run() of the
    // fixture happens under virtual time.
    orvo_test::ScopedVirtualTime time;
    void* pool = nullptr;
    NSWindow* window = nullptr;
    NSView* view = nullptr;
};

TEST_F(AppKitWindow, FrameAddsTheTitleBarAndTheBackEndWindowFollows)
{
    const NSRect frame = window->frame();
    EXPECT_EQ(frame.size.height, 30 + HeadlessDisplay::kTitleBarHeight);
    const NSRect content = window->contentRectForFrameRect(frame);
    // Base coordinates run bottom-up and the title bar sits on top, so it adds to the height and
    // leaves the origin at 200.
    EXPECT_EQ(content.origin.y, 200);
    EXPECT_EQ(content.size.height, 30);
    EXPECT_TRUE(peer().isVisible());
    EXPECT_TRUE(peer().isKey());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(peer().backBuffer().width, 40);
    EXPECT_EQ(window->firstResponder(), view) << "the first view that accepts becomes first responder";
}

TEST_F(AppKitWindow, DisplayPassPaintsDirtyViewsIntoTheBackBuffer)
{
    // Two rectangles that do not touch, marked before one pass, must lead to one drawRect: call
    // with two parts.
    view->setNeedsDisplayInRect(NSMakeRect(0, 0, 20, 10));
    view->setNeedsDisplayInRect(NSMakeRect(0, 20, 5, 5));
    run();
    ASSERT_EQ(g_log.size(), 1u);
    // The box around (0, 0, 20, 10) and (0, 20, 5, 5) reaches to x = 20 and y = 25, hence 20x25.
    EXPECT_EQ(g_log[0], "draw 20x25 parts 2");
    const display::BackBuffer& shown = peer().presented();
    // Pixels read as alpha, red, green, blue from the high byte down, with row 0 at the top.
    EXPECT_EQ(shown.pixel(0, 0), 0xFFFF0000u) << "red at the top left of a flipped view";
    EXPECT_EQ(shown.pixel(15, 4), 0xFF0000FFu);
    EXPECT_EQ(shown.pixel(15, 5), 0u) << "below the fill";
    g_log.clear();
    // The pass before must have cleared the dirty state, or this one would draw again.
    run();
    EXPECT_TRUE(g_log.empty()) << "nothing dirty, nothing drawn";
}

// A dirty view that a pass could not draw (hidden, out of the window, the window ordered out) is
// drawn by the first pass after it can be, though nothing became dirty in between.
TEST_F(AppKitWindow, ADirtyViewOutOfReachIsDrawnOnceItCanBe)
{
    struct Case {
        const char* name;
        void (*hide)(NSWindow*, NSView*);
        void (*show)(NSWindow*, NSView*);
    };
    const Case cases[] = {
        {"hidden view", [](NSWindow*, NSView* v) { v->setHidden(YES); },
         [](NSWindow*, NSView* v) { v->setHidden(NO); }},
        {"view out of the window",
         [](NSWindow*, NSView* v) {
             // The superview holds the only reference, so removal alone would free the view; show
             // gives this one back after adding it again.
             v->retain();
             v->removeFromSuperview();
         },
         [](NSWindow* w, NSView* v) {
             w->contentView()->addSubview(v);
             v->release();
         }},
        {"window ordered out", [](NSWindow* w, NSView*) { w->orderOut(nil); },
         [](NSWindow* w, NSView*) { w->makeKeyAndOrderFront(nil); }},
    };
    for (const Case& c : cases) {
        c.hide(window, view);
        // Hiding may cause work of its own; it is finished and its lines dropped before the view
        // is marked dirty.
        run();
        g_log.clear();
        view->setNeedsDisplayInRect(NSMakeRect(0, 0, 20, 10));
        run();
        EXPECT_TRUE(g_log.empty()) << c.name;
        c.show(window, view);
        run();
        EXPECT_FALSE(g_log.empty()) << c.name << ": drawn once it can be";
        g_log.clear();
    }
}

// Two views drawn in one pass are presented each on its own: what lies between them was not
// painted, and a back-end may no longer hold it (its pixels read as 0 again once shown).
TEST_F(AppKitWindow, ViewsDrawnInOnePassArePresentedWithoutTheGapBetweenThem)
{
    // The left view now covers x 0 to 10 and the right one 30 to 40, which leaves a gap from 10 to
    // 30.
    view->setFrame(NSMakeRect(0, 0, 10, 30));
    NSView* right = msg<NSView*>(msg<id>(testViewClass(), sel("alloc")), sel("initWithFrame:"),
                                 NSMakeRect(30, 0, 10, 30));
    window->contentView()->addSubview(right);
    right->release();
    run();
    // x = 15 lies in the gap; its value on screen is kept for comparison after the next pass.
    const uint32_t between = peer().presented().pixel(15, 2);
    // Overwrites the whole back buffer with opaque green. Were one rectangle around both views
    // presented, green would show up at (15, 2).
    for (uint32_t& pixel : peer().backBuffer().pixels)
        pixel = 0xFF00FF00; // what a back-end that gave the memory back would not show either
    view->setNeedsDisplay(YES);
    right->setNeedsDisplay(YES);
    run();
    const display::BackBuffer& shown = peer().presented();
    EXPECT_EQ(shown.pixel(0, 0), 0xFFFF0000u) << "the left view, drawn";
    EXPECT_EQ(shown.pixel(30, 0), 0xFFFF0000u) << "the right view, drawn";
    EXPECT_EQ(shown.pixel(15, 2), between) << "between them nothing was drawn, nothing presented";
}

TEST_F(AppKitWindow, ConversionsFollowFlippedViews)
{
    // The view fills the 30 high content, so y = 25 from the bottom is 30 - 25 = 5 from the top.
    const NSPoint inView = view->convertPointFromView(NSMakePoint(5, 25), nil);
    EXPECT_EQ(inView.x, 5);
    EXPECT_EQ(inView.y, 5) << "base coordinates are bottom-up, the view's top-down";
    const NSRect inBase = view->convertRectToView(NSMakeRect(0, 0, 10, 5), nil);
    // A rectangle's origin is its lower edge in base coordinates: 30 - 0 - 5 = 25. The content
    // starts at 200 on the screen, which gives 225 below.
    EXPECT_EQ(inBase.origin.y, 25);
    EXPECT_EQ(window->convertRectToScreen(inBase).origin.y, 225);
}

TEST_F(AppKitWindow, PressDragAndReleaseGoToTheViewThatGotThePress)
{
    // The press at 5,5 is logged as 5,5 by the flipped view, so mouse() counts from the top left.
    // The next two positions hit no view at all and still must arrive at this one.
    display().mouse(wid(), display::MouseEvent::Type::Down, 5, 5, 0, 1);
    display().mouse(wid(), display::MouseEvent::Type::Dragged, 80, -20); // outside the window
    display().mouse(wid(), display::MouseEvent::Type::Up, 80, -20);
    run();
    const std::vector<std::string> expected = {"mouseDown: 5,5 clicks 1", "mouseDragged: 80,-20",
                                               "mouseUp: 80,-20"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(AppKitWindow, ClickCountsAreTheBackEndsAlone)
{
    // The final 2 after a 3 tells a count that is passed on from one that AppKit would add up
    // itself.
    for (int count : {1, 2, 3, 2})
        display().click(wid(), 5, 5, 0, count);
    // Quick presses on one spot that came with no count: AppKit counts nothing of its own.
    for (int i = 0; i < 2; ++i) {
        display().post(display::MouseEvent{wid(), display::MouseEvent::Type::Down, {5, 25}, 0, 0, 0});
        display().post(display::MouseEvent{wid(), display::MouseEvent::Type::Up, {5, 25}, 0, 0, 0});
    }
    run();
    std::vector<std::string> downs;
    // Keeps the last character of each press line, which is the whole count as long as it has one
    // digit.
    for (const std::string& line : g_log)
        if (line.rfind("mouseDown:", 0) == 0)
            downs.push_back(line.substr(line.size() - 1));
    EXPECT_EQ(downs, (std::vector<std::string>{"1", "2", "3", "2", "0", "0"}));
}

TEST_F(AppKitWindow, KeysGoToTheFirstResponderAndMonitorsSeeThemFirst)
{
    id monitor = NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskFromType(NSEventTypeKeyDown), [](NSEvent* event) -> NSEvent* {
            g_log.push_back("monitor");
            // Returning null swallows the event, so the x key leaves a "monitor" line with no
            // keyDown: after it; returning the event lets it go on to the view.
            return event->keyCode() == 0x07 ? nullptr : event;
        });
    display().key(wid(), display::KeyEvent::Type::Down, 0x00); // a
    display().key(wid(), display::KeyEvent::Type::Down, 0x00, 0, true);
    display().key(wid(), display::KeyEvent::Type::Down, 0x07); // x: consumed
    run();
    // A monitor left installed would go on logging in later tests.
    NSEvent::removeMonitor(monitor);
    const std::vector<std::string> expected = {"monitor", "keyDown: a", "monitor", "keyDown: a repeat",
                                               "monitor"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(AppKitWindow, AUserResizeReachesTheViewsBySetFrameSize)
{
    NSRect frame = window->frame();
    frame.size.width += 10;
    // The event carries the whole frame, title bar included. Only the width grows, from 40 to 50,
    // so the content keeps its height of 30 and the view becomes 50x30.
    display().post(display::ResizeEvent{
        wid(), {{frame.origin.x, frame.origin.y}, {frame.size.width, frame.size.height}}});
    run();
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0], "setFrameSize 50x30");
    EXPECT_EQ(peer().backBuffer().width, 50);
}

TEST_F(AppKitWindow, CloseRequestAsksTheDelegate)
{
    // Static because the method below is a lambda without captures and could not reach a local
    // variable.
    static BOOL s_answer = NO;
    static Class delegateClass = [] {
        Class c = objc_allocateClassPair(NSObject::objcClass(), "AppKitWindowTestDelegate", 0);
        objc::addMethod(c, sel("windowShouldClose:"), [](id, SEL, id) -> BOOL {
            g_log.push_back("should close");
            return s_answer;
        });
        objc::addMethod(c, sel("windowWillClose:"),
                        [](id, SEL, NSNotification*) { g_log.push_back("will close"); });
        objc_registerClassPair(c);
        return c;
    }();
    NSObject* delegate = msg<NSObject*>(delegateClass, sel("new"));
    window->setDelegate(delegate);
    // This is the path of a user's request, which asks the delegate first; NSWindow's close()
    // would not ask.
    display().requestClose(wid());
    run();
    EXPECT_TRUE(window->isVisible());
    s_answer = YES;
    display().requestClose(wid());
    run();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isKeyWindow());
    // Both requests ask, but only the one answered YES goes on to close.
    const std::vector<std::string> expected = {"should close", "should close", "will close"};
    EXPECT_EQ(g_log, expected);
    // A window does not retain its delegate, so it is detached before the release; the close() in
    // TearDown would otherwise message a freed object.
    window->setDelegate(nil);
    delegate->release();
}

TEST_F(AppKitWindow, AWindowClosedWhileTheApplicationIsHiddenStaysClosed)
{
    NSApplication* app = NSApplication::sharedApplication();
    app->hide(nil);
    run();
    EXPECT_FALSE(window->isVisible());
    // Hiding has already taken the window off the screen, so closing must also drop it from what
    // unhide: brings back.
    window->close();
    run();
    app->unhide(nil);
    run();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(display().windows().empty()) << "unhide: brought a closed window back";
}

TEST_F(AppKitWindow, DeadKeyOfTheInputContextMarksThenInserts)
{
    static Class clientClass = [] {
        Class c = objc_allocateClassPair(NSView::objcClass(), "AppKitWindowTestClient", 0);
        // An input context depends on the adopted protocol, as the check on the plain test view
        // shows.
        class_addProtocol(c, NSTextInputClientProtocol());
        objc::addMethod(c, sel("setMarkedText:selectedRange:replacementRange:"),
                        [](id, SEL, id textObject, NSRange, NSRange) {
                            g_log.push_back("marked " + text(static_cast<NSString*>(textObject)));
                        });
        objc::addMethod(c, sel("insertText:replacementRange:"), [](id, SEL, id textObject, NSRange) {
            g_log.push_back("insert " + text(static_cast<NSString*>(textObject)));
        });
        objc::addMethod(c, sel("doCommandBySelector:"), [](id, SEL, SEL command) {
            g_log.push_back(std::string("command ") + sel_getName(command));
        });
        objc_registerClassPair(c);
        return c;
    }();
    display().setKeyboardLayout(&headless::frenchKeyboardLayout());
    NSView* client = msg<NSView*>(msg<id>(clientClass, sel("alloc")), sel("initWithFrame:"), NSRect{});
    ASSERT_NE(client->inputContext(), nullptr);
    EXPECT_EQ(view->inputContext(), nullptr) << "a view that does not adopt the protocol has none";
    // Hands events straight to interpretKeyEvents, past the window and its routing, so the client
    // needs no superview.
    auto key = [&](unsigned short code, const char* chars, NSEventModifierFlags flags = 0) {
        NSEvent* e = NSEvent::keyEventWithType(NSEventTypeKeyDown, NSPoint{}, flags, 0, 0, nil, NSSTR(""),
                                               NSString::stringWithUTF8String(chars), NO, code);
        const void* events[] = {e};
        // The type callbacks make the array retain the event; CFArray and NSArray are bridged, so
        // the cast costs no copy.
        CFArrayRef array = CFArrayCreate(nullptr, events, 1, &kCFTypeArrayCallBacks);
        client->interpretKeyEvents(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
        CFRelease(array);
    };
    // A dead key has no characters of its own: the context must find the circumflex from the key
    // code and the layout, and hold it as marked text.
    key(0x21, "");             // the circumflex
    // Joins the waiting circumflex, so one composed letter is inserted instead of a plain e.
    key(0x0E, "e");            // e
    key(0x7B, "\xEF\x9C\x82"); // left arrow
    // With Command held the z is not text; it has no command bound to it either and arrives as
    // noop:.
    key(0x0D, "z", NSEventModifierFlagCommand);
    const std::vector<std::string> expected = {"marked ^", "insert \xC3\xAA",
                                               "command moveLeft:", "command noop:"};
    EXPECT_EQ(g_log, expected);
    client->release();
    // The layout belongs to the display that all tests share, so the US one is put back.
    display().setKeyboardLayout(&headless::usKeyboardLayout());
}

} // namespace
