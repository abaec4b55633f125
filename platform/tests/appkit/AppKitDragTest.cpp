// Drags over the headless display: a view's dragImage:... run by the back-end and ended with a
// chosen operation, and drags over a window delivered to the view that registered their types.
#include <AppKit/AppKit.h>
#include <ApplicationServices/Pasteboard.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoTesting/VirtualTime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orvo::platform;
using headless::HeadlessDisplay;

// Global because the view class's methods are lambdas without captures and cannot reach the
// fixture. SetUp empties it for each test.
std::vector<std::string> g_log;
// Returned for both draggingEntered: and draggingUpdated:, so a test sets it before the drag
// moves.
NSDragOperation g_accept = NSDragOperationCopy;

// Meant for short strings such as board names and flavour identifiers: the buffer takes 255 bytes
// and the terminator.
std::string utf8(CFStringRef s)
{
    char buffer[256] = {};
    CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// The text of the drag's board, or "-".
std::string boardText(NSDraggingInfo* info)
{
    // Opens the board a second time by name, which gives a reference of its own to release at the
    // end.
    PasteboardRef board = nullptr;
    if (PasteboardCreate((CFStringRef)info->draggingPasteboard()->name(), &board) != noErr)
        return "-";
    std::string text = "-";
    PasteboardItemID item = nullptr;
    CFDataRef data = nullptr;
    // Items are counted from 1. The order of the two calls matters, since the second needs the
    // identifier that the first one fills in.
    if (PasteboardGetItemIdentifier(board, 1, &item) == noErr &&
        PasteboardCopyItemFlavorData(board, item, CFSTR("public.utf8-plain-text"), &data) == noErr) {
        // The length is passed because CFData bytes carry no terminator.
        text.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data));
        CFRelease(data);
    }
    CFRelease(board);
    return text;
}

// A flipped view that logs the destination messages and takes g_accept; it is also a drag source
// that allows copy and move.
Class dragViewClass()
{
    // Created once, as the runtime accepts a class name only once per process.
    static Class cls = [] {
        Class c = objc_allocateClassPair(NSView::objcClass(), "AppKitDragTestView", 0);
        objc::addMethod(c, sel("isFlipped"), [](id, SEL) -> BOOL { return YES; });
        for (const char* name : {"draggingEntered:", "draggingUpdated:"}) {
            objc::addMethod(c, sel(name), [](NSView* self, SEL op, NSDraggingInfo* info) -> NSDragOperation {
                // A nil view means the point is in window coordinates. Window (30, 35) measured
                // from the bottom becomes (10, 5) here: the view starts at x 20, is 40 high and
                // counts y from the top.
                const NSPoint p = self->convertPointFromView(info->draggingLocation(), nil);
                // One handler serves both selectors; the selector it was called with supplies the
                // name in the log.
                g_log.push_back(std::string(sel_getName(op)) + " " + std::to_string(int(p.x)) + "," +
                                std::to_string(int(p.y)) + " mask " +
                                std::to_string(info->draggingSourceOperationMask()));
                return g_accept;
            });
        }
        objc::addMethod(c, sel("draggingExited:"),
                        [](NSView*, SEL, NSDraggingInfo*) { g_log.push_back("draggingExited:"); });
        objc::addMethod(c, sel("performDragOperation:"), [](NSView*, SEL, NSDraggingInfo* info) -> BOOL {
            g_log.push_back("performDragOperation: " + boardText(info));
            return YES;
        });
        // Copy is 1 and move is 16, so the mask is 17, the same for drags inside and outside the
        // application.
        objc::addMethod(
            c, sel("draggingSourceOperationMaskForLocal:"),
            [](NSView*, SEL, BOOL) -> NSDragOperation { return NSDragOperationCopy | NSDragOperationMove; });
        objc::addMethod(c, sel("draggedImage:endedAt:operation:"),
                        [](NSView*, SEL, NSImage*, NSPoint, NSDragOperation operation) {
                            g_log.push_back("ended " + std::to_string(operation));
                        });
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

// A board of the process with one item of one flavour.
struct Board {
    PasteboardRef ref = nullptr;
    std::string name;

    Board(CFStringRef flavour, const std::string& bytes)
    {
        // A unique name gives each Board a pasteboard of its own, so drags of different tests or
        // cases do not see each other's items.
        PasteboardCreate(kPasteboardUniqueName, &ref);
        // Clearing makes the process the owner of the board, which the pasteboard requires before
        // flavours may be put on it.
        PasteboardClear(ref);
        CFDataRef data =
            CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
        PasteboardPutItemFlavor(ref, PasteboardItemID(1), flavour, data, kPasteboardFlavorNoFlags);
        CFRelease(data);
        CFStringRef n = nullptr;
        // The generated name is how the rest of the test refers to the board: the drag model,
        // dragOver and NSPasteboard all take it.
        PasteboardCopyName(ref, &n);
        name = utf8(n);
        CFRelease(n);
    }
    ~Board() { CFRelease(ref); }
    NSPasteboard* pasteboard() const
    {
        CFStringRef n = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
        NSPasteboard* p = NSPasteboard::pasteboardWithName((NSString*)n);
        CFRelease(n);
        return p;
    }
};

// Sets up one 60 by 40 window whose left third is bare, so a test can drag both beside the view
// and over it.
class AppKitDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_accept = NSDragOperationCopy;
        // Holds whatever a test autoreleases until TearDown has closed and released the window.
        pool = objc_autoreleasePoolPush();
        window = NSWindow::alloc()->initWithContentRect(NSMakeRect(100, 200, 60, 40), NSWindowStyleMaskTitled,
                                                        NSBackingStoreBuffered, YES);
        // TearDown closes the window and then releases it. If closing released it as well, the
        // reference would be given up twice.
        window->setReleasedWhenClosed(NO);
        // The view covers the right part of the window: (20, 0) to (60, 40).
        view = msg<NSView*>(msg<id>(dragViewClass(), sel("alloc")), sel("initWithFrame:"),
                            NSMakeRect(20, 0, 40, 40));
        // The same type appears twice and the array is registered twice, which sets up the later
        // check that one type remains.
        const void* types[] = {NSStringPboardType, NSStringPboardType};
        CFArrayRef array = CFArrayCreate(nullptr, types, 2, &kCFTypeArrayCallBacks);
        view->registerForDraggedTypes(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
        view->registerForDraggedTypes(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
        CFRelease(array);
        window->contentView()->addSubview(view);
        // The superview holds the view from here on, so the pointer stays good as long as the
        // window does.
        view->release();
        window->makeKeyAndOrderFront(nil);
        // Lets the display take in the shown window before wid() and the drags refer to it.
        run();
    }
    void TearDown() override
    {
        // A drag a test left over the window is ended and delivered while the window and view
        // still exist; only then are the display reset and the window closed.
        display().cancelDrag();
        run();
        display().reset();
        window->close();
        window->release();
        objc_autoreleasePoolPop(pool);
        run();
    }
    static void run() { orvo_test::runUntilIdle(); }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
    // Takes the display's last window for the fixture's, so it holds only while no newer window
    // has been opened.
    display::WindowId wid() { return display().windows().back()->id(); }

    orvo_test::ScopedVirtualTime time;
    void* pool = nullptr;
    NSWindow* window = nullptr;
    NSView* view = nullptr;
};

TEST_F(AppKitDrag, ADragOfTheViewIsRecordedAndItsSourceHearsTheOperationItEndedWith)
{
    Board board(CFSTR("public.utf8-plain-text"), "dragged");
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(16, 8));
    // Stands in for the user and the drop target: the value returned is the operation the drag
    // ended with, here move, logged as "ended 16".
    display().scriptNextDrag([](const display::DragModel&) -> unsigned long { return NSDragOperationMove; });
    // The point is in the flipped view: x 5 plus the view's 20 gives 25, and y 30 from the top of
    // 40 gives 10 from the bottom.
    view->dragImage(image, NSMakePoint(5, 30), NSMakeSize(0, 0), nil, board.pasteboard(), view, NO);
    ASSERT_EQ(display().shownDrags().size(), 1u);
    const display::DragModel& drag = display().shownDrags()[0].drag;
    EXPECT_EQ(drag.window, wid());
    EXPECT_EQ(drag.location.x, 25); // in the window's content area, bottom-up
    EXPECT_EQ(drag.location.y, 10);
    EXPECT_EQ(drag.imageWidth, 16);
    EXPECT_EQ(drag.imageHeight, 8);
    EXPECT_EQ(drag.pasteboard, board.name);
    EXPECT_EQ(drag.sourceOperationMask, NSDragOperationCopy | NSDragOperationMove);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ended 16"}));

    // Without a script, and on a back-end without drags (the default), the drag ends at once.
    g_log.clear();
    view->dragImage(image, NSMakePoint(5, 30), NSMakeSize(0, 0), nil, board.pasteboard(), view, NO);
    EXPECT_EQ(display().shownDrags().back().operation, 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"ended 0"}));
    image->release();
}

TEST_F(AppKitDrag, ADragOverTheWindowReachesTheRegisteredViewAndItsDrop)
{
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(view->registeredDraggedTypes())), 1)
        << "a type registered twice is one type";
    Board board(CFSTR("public.utf8-plain-text"), "Channel A");
    display().dragOver(wid(), 5, 5, board.name, NSDragOperationCopy); // left of the view: no destination
    run();
    EXPECT_EQ(display().dragAnswer(), 0u);
    // Display positions count from the top left, so (30, 5) is (10, 5) in the view that starts at
    // x 20.
    display().dragOver(wid(), 30, 5, board.name, NSDragOperationCopy);
    run();
    EXPECT_EQ(display().dragAnswer(), NSDragOperationCopy);
    // No idle run comes between the move and the drop, so this also checks that the pending update
    // to (12, 6) is delivered before the drop is performed.
    display().dragOver(wid(), 32, 6, board.name, NSDragOperationCopy);
    display().dropDrag();
    run();
    EXPECT_EQ(display().dragAnswer(), NSDragOperationCopy);
    EXPECT_EQ(g_log, (std::vector<std::string>{"draggingEntered: 10,5 mask 1", "draggingUpdated: 12,6 mask 1",
                                               "performDragOperation: Channel A"}));

    // A destination that takes no operation is left at the drop and never asked to perform.
    g_log.clear();
    g_accept = NSDragOperationNone;
    display().dragOver(wid(), 30, 5, board.name, NSDragOperationCopy);
    display().dropDrag();
    run();
    EXPECT_EQ(display().dragAnswer(), 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"draggingEntered: 10,5 mask 1", "draggingExited:"}));
}

TEST_F(AppKitDrag, TypesTheViewDidNotRegisterAreRefused)
{
    // Text of either encoding matches the plain-text type; file URLs and types of their own do not.
    struct Case {
        CFStringRef flavour;
        NSDragOperation answer;
    } cases[] = {{CFSTR("public.utf8-plain-text"), NSDragOperationCopy},
                 {CFSTR("public.utf16-plain-text"), NSDragOperationCopy},
                 {CFSTR("public.file-url"), NSDragOperationNone},
                 {CFSTR("com.example.private"), NSDragOperationNone}};
    for (const Case& c : cases) {
        Board board(c.flavour, "x");
        g_log.clear();
        display().dragOver(wid(), 30, 5, board.name, NSDragOperationCopy);
        display().dropDrag();
        run();
        EXPECT_EQ(display().dragAnswer(), c.answer) << utf8(c.flavour);
        // An accepted drag logs the entry and the drop. A refused one logs nothing at all, so the
        // view is not even told that the drag passed over it.
        EXPECT_EQ(g_log.size(), c.answer ? 2u : 0u);
    }
}

TEST_F(AppKitDrag, ADragOfTheViewDroppedOnItselfEndsWithTheOperationPerformed)
{
    Board board(CFSTR("public.utf8-plain-text"), "moved");
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(4, 4));
    g_accept = NSDragOperationMove;
    // Fetched here because the script captures the value only and has no fixture to call wid() on.
    const display::WindowId id = wid();
    // Runs while dragImage:... is still in progress, so the view is source and destination at
    // once. Each idle run delivers one step; the mask passed on is the source's own 17, and (40,
    // 20) in the window is (20, 20) in the view.
    display().scriptNextDrag([id](const display::DragModel& drag) -> unsigned long {
        display().dragOver(id, 40, 20, drag.pasteboard, drag.sourceOperationMask);
        run();
        display().dropDrag();
        run();
        // Hands the destination's answer back as the drag's result, so the source hears move as
        // "ended 16" after the drop was performed.
        return display().dragAnswer();
    });
    view->dragImage(image, NSMakePoint(0, 4), NSMakeSize(0, 0), nil, board.pasteboard(), view, NO);
    EXPECT_EQ(g_log, (std::vector<std::string>{"draggingEntered: 20,20 mask 17",
                                               "performDragOperation: moved", "ended 16"}));
    image->release();
}

} // namespace
