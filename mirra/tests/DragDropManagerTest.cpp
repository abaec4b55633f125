// Drag and drop without windows: the request, drop and leave sequences, observers, internal drags,
// drags of this process through a stand-in for the content view, and the delegates.
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/DNDDelegate.h>
#include <Mirra/DragDropDelegate.h>
#include <Mirra/DragDropManager.h>
#include <Mirra/EventTarget.h>
#include <Mirra/ExchangeData.h>
#include <Mirra/Picture.h>

#include <AppKit/NSPasteboard.h>
#include <AppKit/NSView.h>
#include <Foundation/Foundation.h>
#include <Vosk/Application.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/CocoaView.h"
#include "Cocoa/ViewDragDrop.h"

namespace {

using namespace Orvo::Mirra;
using DS = DragDropSupport;

// Every event and observer event any recorder received, in order: "<name> <id>[ effect]" or
// "<name> observes <id>".
std::vector<std::string> g_log;

// A target whose answers the test sets. In the expected logs 1300 is the drag over request, 1301
// the drop, 1303 the leave and 1304 the end of a drag.
struct Recorder : EventTarget {
    explicit Recorder(std::string n) : name(std::move(n)) {}

    bool onEvent(unsigned id, EventData* data) override
    {
        std::string line = name + " " + std::to_string(id);
        // The data is cast by event id, so the effect is read only for a drop and the result only
        // for a finished drag.
        if (id == kEventDrop)
            line += " effect " + std::to_string(static_cast<DragEventData*>(data)->effect);
        if (id == kEventDragFinished)
            line += " result " + std::to_string(static_cast<DragFinishedEventData*>(data)->result);
        g_log.push_back(line);
        // The callback answers requests only; other events get the fixed answer even when a
        // callback is set.
        if (onRequest && id == kEventDragOver)
            return onRequest(*static_cast<DragDropRequestEventData*>(data));
        return answer;
    }
    // Logged with a different word from onEvent, because one recorder can be both target and
    // observer and receive the same id twice.
    void onObserverEvent(unsigned id, EventData*) override
    {
        g_log.push_back(name + " observes " + std::to_string(id));
    }

    std::string name;
    bool answer = true;
    std::function<bool(DragDropRequestEventData&)> onRequest;
};

class DragDropManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        m_provider = COCOA::getDragViewProvider();
    }
    void TearDown() override
    {
        DragDropLeavedEventData leave;
        // The manager keeps its target and observers in static members, so a leave clears what a
        // test left behind. It comes before the log is cleared because it may itself add lines.
        DragDropManager::handleDragLeavedEvent(leave);
        COCOA::setDragViewProvider(m_provider);
        setDragDropDelegate(nullptr);
        g_log.clear();
    }

    // Sends one drag over request that allows copy and move, 1 | 2 = 3. Without an exchange the
    // event carries no data, which is enough for tests of the target logic.
    static bool request(EventTarget* target, const WindowBase* window = nullptr,
                        ExchangeData* exchange = nullptr)
    {
        DragDropRequestEventData data;
        data.data = exchange;
        data.allowedEffects = DS::DropEffectCopy | DS::DropEffectMove;
        return DragDropManager::handleDragRequestEvent(window, data, target);
    }
    static bool drop()
    {
        // No effect is filled in here, so an effect that shows up in the log was supplied by the
        // manager from the last accepted request.
        DragDropReceiveEventData data;
        return DragDropManager::handleDragReceiveEvent(data);
    }

private:
    COCOA::DragViewProvider m_provider; // the content view's, put back after each test
};

// The window is asked, but the widget it names becomes the target: the drop and the leave after it
// go to the widget alone.
TEST_F(DragDropManagerTest, AnAcceptedRequestMakesTheDropDeliverItsEffectThenLeave)
{
    Recorder window("window");
    Recorder widget("widget");
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.acceptingTarget = &widget;
        // Move is 2, so the value 0x80000002 must be stored as 2, and the drop then reports effect
        // 2.
        r.effect = DS::DropEffectMove | static_cast<int>(0x80000000u); // the top bit is cleared
        return true;
    };
    EXPECT_TRUE(request(&window));
    EXPECT_EQ(DragDropManager::s_pCurrentDragTarget, &widget);
    EXPECT_EQ(DragDropManager::s_eCurrentDropEffect, DS::DropEffectMove);
    widget.answer = true;
    EXPECT_TRUE(drop());
    EXPECT_EQ(g_log, (std::vector<std::string>{"window 1300", "widget 1301 effect 2", "widget 1303"}));
    // A drop ends the drag, so target and effect are back to their empty state without a separate
    // leave.
    EXPECT_EQ(DragDropManager::s_pCurrentDragTarget, nullptr);
    EXPECT_EQ(DragDropManager::s_eCurrentDropEffect, 0);
}

// The window names candidates but no accepting target. The first request registers them and the
// second notifies them, which is why the observer lines for 1300 appear once, after the second
// request.
TEST_F(DragDropManagerTest, CandidatesObserveAndTheFirstBecomesTheTargetWithoutEffect)
{
    Recorder window("window");
    // An array fixes the order of the two addresses; separate locals could lie either way round
    // and swap the log lines.
    Recorder candidateTargets[] = {Recorder("first"),
                                   Recorder("second")}; // observers are told in address order
    Recorder& first = candidateTargets[0];
    Recorder& second = candidateTargets[1];
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.candidateTargets = {&first, &second};
        // With the top bit cleared nothing is left, so the stored effect is 0.
        r.effect = static_cast<int>(0x80000000u);
        return true;
    };
    EXPECT_TRUE(request(&window));
    EXPECT_EQ(DragDropManager::s_pCurrentDragTarget, &first);
    EXPECT_EQ(DragDropManager::s_observerReceivers.size(), 2u);
    EXPECT_TRUE(request(&window));
    // Although no drop is sent, the leave still goes out: first to the target, then to each
    // observer. The first candidate is both, so it is told twice.
    EXPECT_FALSE(drop()) << "effect 0 sends no drop";
    EXPECT_EQ(g_log, (std::vector<std::string>{"window 1300", "window 1300", "first observes 1300",
                                               "second observes 1300", "first 1303", "first observes 1303",
                                               "second observes 1303"}));
    EXPECT_TRUE(DragDropManager::s_observerReceivers.empty());
}

// The leave follows the window's answer, since the manager learns the new target only from it: the
// third request logs the window, then the leave of a.
TEST_F(DragDropManagerTest, ANewTargetOrARefusalSendsLeaveToThePreviousTarget)
{
    Recorder window("window");
    Recorder a("a");
    Recorder b("b");
    // Captured by reference, so changing this variable alters the answer of later requests without
    // a new callback.
    EventTarget* accepting = &a;
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.acceptingTarget = accepting;
        r.effect = DS::DropEffectCopy;
        return true;
    };
    request(&window);
    request(&window); // the same target: no leave
    accepting = &b;
    request(&window);
    window.onRequest = nullptr;
    window.answer = false;
    EXPECT_FALSE(request(&window));
    // A request without a target is refused with no log line: the refusal before it already sent b
    // its leave.
    EXPECT_FALSE(request(nullptr));
    EXPECT_EQ(g_log, (std::vector<std::string>{"window 1300", "window 1300", "window 1300", "a 1303",
                                               "window 1300", "b 1303"}));
    EXPECT_EQ(DragDropManager::s_pCurrentDragTarget, nullptr);
}

// The accepting target hears the leave as an event and the candidate as an observer, in that
// order.
TEST_F(DragDropManagerTest, LeaveTellsTheTargetAndTheObserversAndForgetsThem)
{
    Recorder window("window");
    Recorder observer("observer");
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.acceptingTarget = &window;
        r.candidateTargets = {&observer};
        r.effect = DS::DropEffectCopy;
        return true;
    };
    request(&window);
    g_log.clear();
    DragDropLeavedEventData leave;
    EXPECT_TRUE(DragDropManager::handleDragLeavedEvent(leave));
    EXPECT_EQ(g_log, (std::vector<std::string>{"window 1303", "observer observes 1303"}));
    g_log.clear();
    // A second leave finds nobody to tell and returns false, so repeating it is harmless.
    EXPECT_FALSE(DragDropManager::handleDragLeavedEvent(leave));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(DragDropManagerTest, TargetsThatGoAreForgotten)
{
    Recorder window("window");
    auto observer = std::make_unique<Recorder>("observer");
    auto widget = std::make_unique<Recorder>("widget");
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.acceptingTarget = widget.get();
        r.candidateTargets = {observer.get()};
        r.effect = DS::DropEffectCopy;
        return true;
    };
    // After this request the manager holds the widget as target and the observer in its set, both
    // by address.
    request(&window);
    window.onRequest = nullptr;
    // Destroying a target must take it out of the manager's static state, otherwise the drop below
    // would call a dead object.
    observer.reset();
    widget.reset();
    EXPECT_EQ(DragDropManager::s_pCurrentDragTarget, nullptr);
    EXPECT_TRUE(DragDropManager::s_observerReceivers.empty());
    g_log.clear();
    EXPECT_FALSE(drop());
    EXPECT_TRUE(g_log.empty());

    // An observer that destroys another observer while it is told is not followed by the dead one.
    auto second = std::make_unique<Recorder>("second");
    // Destroys its victim in the middle of the notification, so the manager has to cope with the
    // set changing while it walks through it.
    struct Destroyer : Recorder {
        using Recorder::Recorder;
        void onObserverEvent(unsigned id, EventData* data) override
        {
            Recorder::onObserverEvent(id, data);
            victim.reset();
        }
        std::unique_ptr<Recorder> victim;
    } first("first");
    // Kept separately because ownership moves into the first recorder below; the object itself
    // stays at this address.
    Recorder* secondAddress = second.get();
    window.onRequest = [&](DragDropRequestEventData& r) {
        r.candidateTargets = {&first, secondAddress};
        return true;
    };
    request(&window);
    window.onRequest = nullptr;
    // Handed over only after both are registered, so the destruction happens during the next
    // request and not earlier.
    first.victim = std::move(second);
    g_log.clear();
    request(&window);
    // If the first is told first, the log holds the window's line and its own, 2 lines. If the
    // second has the lower address, it is told before it is destroyed, which makes 3.
    const bool firstBeforeSecond = &first < secondAddress; // the observers are ordered by address
    EXPECT_EQ(g_log.size(), firstBeforeSecond ? 2u : 3u);
}

TEST_F(DragDropManagerTest, InternalDragsAreRefusedOverAnotherWindow)
{
    COCOA::setDragViewProvider({}); // stand-in windows: without the view's provider, compared as they are
    Recorder target("target");
    // These integers only lend two distinct addresses. The pointers made from them may be compared
    // but not followed.
    int windowA = 0;
    int windowB = 0;
    const auto* a = reinterpret_cast<const WindowBase*>(&windowA);
    const auto* b = reinterpret_cast<const WindowBase*>(&windowB);
    DragDropData data(1);
    // The internal format carries the window the drag started in, which the manager compares with
    // the window of the request.
    ExchangeData internal(InternalClipBoardFormat(&data, const_cast<WindowBase*>(a)), false);
    EXPECT_TRUE(request(&target, a, &internal));
    // Refused before the target is asked, so the log below has one request line and not two.
    EXPECT_FALSE(request(&target, b, &internal));
    EXPECT_EQ(g_log, (std::vector<std::string>{"target 1300"}));

    // Without a source window, and for other data, any window accepts.
    ExchangeData anonymous(InternalClipBoardFormat(&data, nullptr), false);
    EXPECT_TRUE(request(&target, b, &anonymous));
    TextClipBoardFormat text;
    text.setValue("text");
    ExchangeData external(text, false);
    EXPECT_TRUE(request(&target, b, &external));
}

// Ids are handed out one after another, and a known name gets its old id back. The names carry the
// test's own prefix so that both are new when first registered, which the + 1 relies on.
TEST_F(DragDropManagerTest, RegisteredFormatsKeepTheirIdsInOrderOfRegistration)
{
    const unsigned first = DragDropManager::registerFormat("DragDropManagerTest.first");
    const unsigned second = DragDropManager::registerFormat("DragDropManagerTest.second");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(DragDropManager::registerFormat("DragDropManagerTest.first"), first);
    EXPECT_GT(first, static_cast<unsigned>(Orvo::Vosk::Application::s_appSignature));
    // The delegate uses the same registry, so an id is valid through either route.
    EXPECT_EQ(makeWindowingDragDropDelegate()->registerDNDFormat("DragDropManagerTest.first"), first);
}

// A stand-in for the content view: the record of a last mouse event and a drag that AppKit ends
// with a chosen operation.
struct FakeView {
    // The provider's functions capture nothing and find the view here, so the most recently built
    // FakeView serves them.
    static FakeView* s_current;
    COCOA::DragViewData record;
    // The operation with which the simulated drag ends; a test changes it between drags.
    NSDragOperation endWith = NSDragOperationMove;
    // A snapshot taken while the drag runs, since the manager's state has changed again by the
    // time the test can look.
    struct Drag {
        NSDragOperation allowed;
        unsigned count;
        double x, y;
        int width, height;
        uint32_t firstRow1, corner;
        std::string pasteboardText;
        bool inProgress;
    };
    std::vector<Drag> drags;

    FakeView()
    {
        s_current = this;
        // Its own address serves as a view pointer that is not null; it is no real NSView and must
        // not be messaged.
        record.view = reinterpret_cast<NSView*>(this);
        // The position of the last mouse event, from which the drag image's location is worked
        // out: 30 and 40.
        record.x = 30;
        record.y = 40;
        COCOA::DragViewProvider provider;
        provider.getDragViewData = [](COCOA::DragViewData*& out) {
            out = &s_current->record;
            return true;
        };
        provider.dragImage = [](const COCOA::DragViewData& r, const Picture& image, double x, double y,
                                NSPasteboard* pasteboard) {
            PasteboardRef board = nullptr;
            TextClipBoardFormat text;
            // Opens the pasteboard by its name and reads the text back, which shows that the
            // drag's data was really written there. The reference from PasteboardCreate is owned
            // here and released below.
            if (pasteboard && PasteboardCreate((CFStringRef)pasteboard->name(), &board) == noErr) {
                ExchangeData(board).getFormat(text);
                CFRelease(board);
            }
            s_current->drags.push_back({r.allowedOperations, r.operationCount, x, y, image.getWidth(),
                                        image.getHeight(), image.getData()[1], image.getData()[0],
                                        text.getValue(), DragDropManager::s_bIsDragInProgress});
            // Reports the end from inside the call, so the whole drag is over when
            // DoDragWithCallback returns and the tests need no event loop.
            DragDropManager::handleDragFinishedEvent(COCOA::dropResultOfOperation(s_current->endWith));
        };
        COCOA::setDragViewProvider(provider);
    }
};

FakeView* FakeView::s_current = nullptr;

TEST_F(DragDropManagerTest, DragsOfThisProcessRunThroughTheViewAndReportTheirEnd)
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
    FakeView view;
    Recorder receiver("receiver");
    TextClipBoardFormat text;
    text.setValue("dragged");
    // Copy and link are effects 1 and 4, but AppKit's operations are 1 and 2, so the allowed mask
    // is translated and not passed through. Two bits give an operation count of 2.
    DragDropManager::DoDragWithCallback(&receiver, text, DS::DropEffectCopy | DS::DropEffectLink,
                                        boost::none);
    ASSERT_EQ(view.drags.size(), 1u);
    // This reference lasts only until the next drag, whose push_back may move the entries; the
    // second drag is therefore read by index.
    const FakeView::Drag& drag = view.drags[0];
    EXPECT_EQ(drag.allowed, NSDragOperationCopy | NSDragOperationLink);
    EXPECT_EQ(drag.count, 2u);
    EXPECT_EQ(drag.x, 30);
    // Without an image the manager supplies one of 16 by 8. The mouse is at y 40 and y grows
    // downwards, so the bottom edge is 40 + 8 = 48.
    EXPECT_EQ(drag.y, 48) << "the location is the picture's bottom-left corner";
    EXPECT_EQ(drag.width, 16);
    EXPECT_EQ(drag.height, 8);
    EXPECT_EQ(drag.firstRow1, 0xFFFFFFFFu);
    EXPECT_EQ(drag.corner, 0u);
    EXPECT_EQ(drag.pasteboardText, "dragged");
    // The flag was on inside the view's call and is off again once the drag has returned.
    EXPECT_TRUE(drag.inProgress);
    EXPECT_FALSE(DragDropManager::s_bIsDragInProgress);
    // The view ended with NSDragOperationMove, which is 16 in AppKit and reaches the receiver as
    // result 2.
    EXPECT_EQ(g_log, (std::vector<std::string>{"receiver 1304 result 2"}));
    EXPECT_EQ(DragDropManager::s_pResultReceiver, nullptr);

    // A drag image: its hot spot is subtracted.
    Picture image;
    image.setSize(10, 20, false);
    g_log.clear();
    view.endWith = NSDragOperationDelete;
    DragDropManager::DoDragWithCallback(&receiver, text, DS::DropEffectMove, DS::DragImage{&image, 3, 5});
    ASSERT_EQ(view.drags.size(), 2u);
    EXPECT_EQ(view.drags[1].x, 27);
    // The hot spot puts the top at 40 - 5 = 35, and the height of 20 brings the bottom edge to 55.
    // Horizontally it is 30 - 3 = 27.
    EXPECT_EQ(view.drags[1].y, 55);
    EXPECT_EQ(view.drags[1].allowed, NSDragOperationMove);
    EXPECT_EQ(g_log, (std::vector<std::string>{"receiver 1304 result 128"}));
    pool->drain();
}

TEST_F(DragDropManagerTest, WithoutAViewADragEndsAtOnceWithResultZero)
{
    // An empty provider means there is no view to drag from, yet the receiver still hears of the
    // end, so a caller waiting for it is not left hanging.
    COCOA::setDragViewProvider({});
    Recorder receiver("receiver");
    TextClipBoardFormat text;
    text.setValue("x");
    DragDropManager::DoDragWithCallback(&receiver, text, DS::DropEffectCopy, boost::none);
    EXPECT_EQ(g_log, (std::vector<std::string>{"receiver 1304 result 0"}));

    // A record without a view, and the text drag of the delegate, which has no receiver.
    FakeView view;
    // The provider is in place again and succeeds, so the null view alone keeps the drag from
    // starting.
    view.record.view = nullptr;
    g_log.clear();
    makeWindowingDragDropDelegate()->DoDragText("text", DS::DropEffectCopy, boost::none);
    EXPECT_TRUE(view.drags.empty());
    EXPECT_TRUE(g_log.empty());
}

TEST(DragDropViewTest, OperationsTranslateToEffectsAndResults)
{
    EXPECT_EQ(COCOA::dropEffectsOfOperations(NSDragOperationCopy | NSDragOperationMove), 3);
    // Generic has no matching effect and is dropped, which leaves link, 4.
    EXPECT_EQ(COCOA::dropEffectsOfOperations(NSDragOperationLink | NSDragOperationGeneric), 4);
    // In this direction exactly one known effect is accepted: 3 combines copy and move and gives
    // no operation, and neither does 8, which is none of the three effects.
    struct Effect {
        int effect;
        NSDragOperation operation;
    } effects[] = {{0, NSDragOperationNone}, {1, NSDragOperationCopy}, {2, NSDragOperationMove},
                   {3, NSDragOperationNone}, {4, NSDragOperationLink}, {8, NSDragOperationNone}};
    for (const Effect& e : effects)
        EXPECT_EQ(COCOA::operationOfDropEffect(e.effect), e.operation) << e.effect;
    struct Result {
        NSDragOperation operation;
        DS::DropResult result;
    } results[] = {
        {NSDragOperationNone, DS::DropResultNone},    {NSDragOperationCopy, DS::DropResultCopy},
        {NSDragOperationLink, DS::DropResultLink},    {NSDragOperationGeneric, DS::DropResultGeneric},
        {NSDragOperationMove, DS::DropResultMove},    {NSDragOperationDelete, DS::DropResultDelete},
        {NSDragOperationPrivate, DS::DropResultOther}};
    // The streamed operation names the failing row, since the loop has no other marker.
    for (const Result& r : results)
        EXPECT_EQ(COCOA::dropResultOfOperation(r.operation), r.result) << r.operation;
}

TEST(DragDropViewTest, AProvidedRecordsViewTakesTheInternalTypeOnce)
{
    NSAutoreleasePool* pool = NSAutoreleasePool::alloc()->init();
    // Static, so that the lambda below can reach it without a capture.
    static COCOA::View::DragViewData s_record;
    s_record.view = NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10));
    COCOA::View::s_pfnGetDragViewData = [](COCOA::View::DragViewData** out, size_t) {
        *out = &s_record;
        return true;
    };
    COCOA::View::DragViewData* record = nullptr;
    EXPECT_TRUE(COCOA::View::getDragViewData(record));
    // Asked twice on purpose: the count of 1 below shows that the second call does not register
    // the type again.
    EXPECT_TRUE(COCOA::View::getDragViewData(record));
    EXPECT_EQ(record, &s_record);
    NSArray* types = s_record.view->registeredDraggedTypes();
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(types)), 1);
    EXPECT_TRUE(types->containsObject((id)InternalClipBoardFormat::FormatHandle().getType()));

    // A provider that fails gives no record; without one the view's own record is the answer.
    COCOA::View::s_pfnGetDragViewData = [](COCOA::View::DragViewData**, size_t) { return false; };
    EXPECT_FALSE(COCOA::View::getDragViewData(record));
    // The provider is static and this test has no fixture to restore it, so it is reset here; that
    // also sets up the check of the view's own record.
    COCOA::View::s_pfnGetDragViewData = nullptr;
    EXPECT_TRUE(COCOA::View::getDragViewData(record));
    EXPECT_EQ(record, &COCOA::View::s_theDragViewData);
    // The view came from alloc, so the test owns it and releases it. The record is static and
    // outlives the test, hence the pointer is cleared too.
    objc_release(s_record.view);
    s_record.view = nullptr;
    pool->drain();
}

TEST_F(DragDropManagerTest, ViewDragsOpenThePasteboardByNameAndAnswerTheAcceptedOperation)
{
    TextClipBoardFormat text;
    text.setValue("over the view");
    ExchangeData source(text, false);
    CFStringRef name = nullptr;
    // A Copy function, so the name belongs to the test and is released at the end.
    ASSERT_EQ(PasteboardCopyName(source.getPasteboard(), &name), noErr);

    Recorder window("window");
    // Starts at a value no mask of effects has here, so a handler that was not called would show.
    int allowed = -1;
    std::string carried;
    int accept = DS::DropEffectMove;
    window.onRequest = [&](DragDropRequestEventData& r) {
        allowed = r.allowedEffects;
        TextClipBoardFormat read;
        carried = r.data->getFormat(read) ? read.getValue() : "";
        r.acceptingTarget = &window;
        r.effect = accept;
        return true;
    };
    // The recorder's address passes as the window. The drag carries plain text, so no source
    // window is compared with it.
    const auto* w = reinterpret_cast<const WindowBase*>(&window);
    EXPECT_EQ(COCOA::handleViewDragEvent(w, &window, {3, 4}, 0, NSDragOperationCopy | NSDragOperationMove,
                                         name, true),
              NSDragOperationMove);
    EXPECT_EQ(allowed, 3);
    EXPECT_EQ(carried, "over the view");
    // Only copy is offered this time, yet the answer is move: it follows the effect the handler
    // accepted, not the operations on offer.
    EXPECT_EQ(COCOA::handleViewDragEvent(w, &window, {3, 4}, 0, NSDragOperationCopy, name, false),
              NSDragOperationMove);

    // A handler that accepts copy and move at once gets no operation; so does a missing pasteboard.
    accept = DS::DropEffectCopy | DS::DropEffectMove;
    EXPECT_EQ(COCOA::handleViewDragEvent(w, &window, {3, 4}, 0, NSDragOperationCopy, name, true),
              NSDragOperationNone);
    EXPECT_EQ(COCOA::handleViewDragEvent(w, &window, {3, 4}, 0, NSDragOperationCopy, name, false),
              NSDragOperationNone);
    EXPECT_EQ(COCOA::handleViewDragEvent(w, &window, {3, 4}, 0, NSDragOperationCopy, nullptr, true),
              NSDragOperationNone);
    CFRelease(name);
}

TEST_F(DragDropManagerTest, WindowingDelegateAnswersFromTheDragsPasteboard)
{
    // Installed globally, because the static helpers and the events' own accessors reach the data
    // through the current delegate.
    setDragDropDelegate(makeWindowingDragDropDelegate());
    const IDragDropDelegate& delegate = getDragDropDelegate();

    TextClipBoardFormat text;
    text.setValue("Channel A");
    ExchangeData textExchange(text, false);
    DragEventData textDrag;
    textDrag.data = &textExchange;
    EXPECT_TRUE(delegate.isExternalText(textDrag));
    EXPECT_FALSE(delegate.isExternalFileList(textDrag));
    EXPECT_EQ(delegate.getExternalText(textDrag).value_or("<none>"), "Channel A");
    EXPECT_FALSE(delegate.getExternalFileList(textDrag));
    EXPECT_EQ(delegate.getOSHandle(textDrag), textExchange.getPasteboard());
    EXPECT_EQ(DNDDelegate::getInternalDragDropData(textDrag), nullptr);

    const DragDropFormat format{DragDropManager::registerFormat("DragDropManagerTest.delegate")};
    // The data carries the id of its format, and that id is what getFormat compares below.
    DragDropData data(format.id);
    ExchangeData internalExchange(InternalClipBoardFormat(&data, nullptr), false);
    DragEventData internalDrag;
    internalDrag.data = &internalExchange;
    // The same pointer comes back, not a copy: internal data travels by address, so the object has
    // to outlive the drag.
    EXPECT_EQ(DNDDelegate::getInternalDragDropData(internalDrag), &data);
    EXPECT_EQ(delegate.getFormat(internalDrag, format), &data);
    EXPECT_TRUE(delegate.containsFormat(internalDrag, format));
    // An id that differs by one is refused although the drag does hold internal data.
    EXPECT_EQ(delegate.getFormat(internalDrag, DragDropFormat{format.id + 1}), nullptr);
    EXPECT_FALSE(delegate.isExternalText(internalDrag));

    // The nothing-doing delegate answers nothing.
    setDragDropDelegate(nullptr);
    // Asked for anew, since the reference taken above belongs to the delegate that was just
    // replaced.
    EXPECT_FALSE(getDragDropDelegate().isExternalText(textDrag));
    EXPECT_EQ(DNDDelegate::getInternalDragDropData(internalDrag), nullptr);
    TextClipBoardFormat unread;
    // The pasteboard still holds the text; the read fails because the event goes through the
    // delegate, which now answers nothing.
    EXPECT_FALSE(textDrag.getFormat(unread));
}

} // namespace
