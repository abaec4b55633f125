// Drag and drop through windows on the headless display: a drag started from a widget, drops
// driven into a window, refused types, and windows that go while a drag is under way.
#include <ApplicationServices/Pasteboard.h>
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/DNDDelegate.h>
#include <Mirra/DragDropDelegate.h>
#include <Mirra/ExchangeData.h>
#include <Vela/Window.h>

#include <memory>

#include "CocoaWindowTestSupport.h"
#include "PaintTestSupport.h"

namespace {

using namespace Orvo::Mirra;
using DS = DragDropSupport;
using orvo::platform::display::DragModel;
using orvo::platform::display::MouseEvent;

class DragWindow : public Orvo::Vela::Window<StandaloneWindow> {};

std::vector<std::string> g_log;

// A widget that logs the end of its drags and the drops it takes: text, or the internal data.
class DragWidget : public paint_test::PaintWidget {
public:
    explicit DragWidget(std::string name) : PaintWidget("Panel"), m_name(std::move(name)) {}

    bool onEvent(unsigned id, EventData* data) override
    {
        if (id == kEventDragFinished)
            g_log.push_back(m_name + " finished " +
                            std::to_string(static_cast<DragFinishedEventData*>(data)->result));
        return PaintWidget::onEvent(id, data);
    }

    // Takes drops of text and of `internal` with the effect.
    void acceptDrops(int effect, DragDropData* internal)
    {
        struct Handler : tDropHandler {
            DragWidget* widget = nullptr;
            DragDropData* internal = nullptr;
            bool onDrop(EventData* data) override
            {
                auto* drop = static_cast<DragDropReceiveEventData*>(data);
                const DragDropData* carried = DNDDelegate::getInternalDragDropData(*drop);
                const std::string what = carried ? (carried == internal ? "internal" : "other internal")
                                                 : getDragDropDelegate().getExternalText(*drop).value_or("-");
                g_log.push_back(widget->m_name + " drop " + what + " effect " + std::to_string(drop->effect));
                return true;
            }
        };
        auto handler = std::make_shared<Handler>();
        handler->widget = this;
        handler->internal = internal;
        handler->m_fnOnRequest = [this, effect](DragDropRequestEventData* r) {
            r->acceptingTarget = this;
            r->effect = effect;
            r->candidateTargets.push_back(this); // observes the rest of the drag
            return true;
        };
        m_collDropHandlers = {handler};
    }

private:
    std::string m_name;
};

struct DragWindowFixture : WindowTesting::CocoaWindowFixture {
    void SetUp() override
    {
        CocoaWindowFixture::SetUp();
        setDragDropDelegate(makeWindowingDragDropDelegate());
        g_log.clear();
    }
    void TearDown() override
    {
        display().cancelDrag();
        run();
        display().reset();
        setDragDropDelegate(nullptr);
        CocoaWindowFixture::TearDown();
    }

    // A shown 80 by 40 window with a source widget at (0, 0, 30, 40) and a destination widget at
    // (40, 0, 40, 40).
    struct Shown {
        std::unique_ptr<DragWindow> window = std::make_unique<DragWindow>();
        std::shared_ptr<DragWidget> source = std::make_shared<DragWidget>("source");
        std::shared_ptr<DragWidget> target = std::make_shared<DragWidget>("target");
        orvo::platform::display::WindowId id = 0;

        Shown()
        {
            auto root = std::make_shared<paint_test::PaintWidget>("Root");
            for (auto [w, x] : {std::pair{source.get(), 0}, std::pair{target.get(), 40}}) {
                w->setNoAlign(true);
                w->setPos(Orvo::Vosk::Point{x, 0});
                w->setSize(Orvo::Vosk::Point{x ? 40 : 30, 40});
            }
            root->insertChildWidget(source, "source");
            root->insertChildWidget(target, "target");
            window->setRoot(root, "root");
            window->create(fixedSize(80, 40));
            window->show(true);
            run();
            id = display().windows().back()->id();
        }
        // Ends the window and its widgets.
        void close()
        {
            source.reset();
            target.reset();
            window.reset();
        }
    };

    // A board holding text, for drags from outside the windows.
    static std::string textBoard(ExchangeData& exchange)
    {
        CFStringRef name = nullptr;
        PasteboardCopyName(exchange.getPasteboard(), &name);
        char buffer[256] = {};
        CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(name);
        return buffer;
    }
};

TEST_F(DragWindowFixture, ADragStartedFromAWidgetIsDroppedOnAnotherAndItsSourceHearsTheResult)
{
    Shown shown;
    DragDropData data(DragDropManager::registerFormat("WindowDragDropTest.item"));
    Picture image;
    image.setSize(10, 20, false);
    shown.source->m_fnCanDragStart = [](const Orvo::Vosk::Point&) { return true; };
    shown.source->m_fnDragStarted = [&](MouseEventData*) {
        getDragDropDelegate().DoDragWithCallback(shown.source.get(), &data,
                                                 DS::DropEffect(DS::DropEffectCopy | DS::DropEffectMove),
                                                 shown.window.get(), DS::DragImage{&image, 2, 3});
    };
    shown.target->acceptDrops(DS::DropEffectMove, &data);
    display().scriptNextDrag([&](const DragModel& drag) -> unsigned long {
        display().dragOver(shown.id, 60, 20, drag.pasteboard, drag.sourceOperationMask);
        run();
        display().dropDrag();
        run();
        return display().dragAnswer();
    });
    display().mouse(shown.id, MouseEvent::Type::Down, 15, 15);
    display().mouse(shown.id, MouseEvent::Type::Dragged, 25, 15);
    run();

    ASSERT_EQ(display().shownDrags().size(), 1u);
    const DragModel& drag = display().shownDrags()[0].drag;
    EXPECT_EQ(drag.window, shown.id);
    EXPECT_EQ(drag.imageWidth, 10);
    EXPECT_EQ(drag.imageHeight, 20);
    // The image's bottom-left corner at the pointer, less the hot spot: (23, 32) from the top left.
    EXPECT_EQ(drag.location.x, 23);
    EXPECT_EQ(drag.location.y, 40 - 32);
    EXPECT_EQ(drag.offset.width, 0);
    EXPECT_EQ(drag.sourceOperationMask, NSDragOperationCopy | NSDragOperationMove);
    EXPECT_EQ(g_log, (std::vector<std::string>{"target drop internal effect 2", "source finished 2"}));
    EXPECT_EQ(display().shownDrags()[0].operation, NSDragOperationMove);
    EXPECT_FALSE(DragDropManager::s_bIsDragInProgress);
}

TEST_F(DragWindowFixture, DropsFromOutsideReachTheWidgetWithTheBoardsTextAndOtherTypesAreRefused)
{
    Shown shown;
    shown.target->acceptDrops(DS::DropEffectCopy, nullptr);
    TextClipBoardFormat text;
    text.setValue("Channel A");
    ExchangeData textExchange(text, false);
    display().dragOver(shown.id, 10, 10, textBoard(textExchange), NSDragOperationCopy); // over the source
    run();
    EXPECT_EQ(display().dragAnswer(), 0u);
    display().dragOver(shown.id, 50, 10, textBoard(textExchange), NSDragOperationCopy | NSDragOperationMove);
    run();
    EXPECT_EQ(display().dragAnswer(), NSDragOperationCopy);
    display().dropDrag();
    run();
    EXPECT_EQ(display().dragAnswer(), NSDragOperationCopy);
    EXPECT_EQ(g_log, (std::vector<std::string>{"target drop Channel A effect 1"}));

    // A board of a type the window's view did not register never reaches the widgets.
    PasteboardRef other = nullptr;
    PasteboardCreate(kPasteboardUniqueName, &other);
    ExchangeData otherExchange(other);
    CFRelease(other);
    PasteboardClear(otherExchange.getPasteboard());
    CFDataRef bytes = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("x"), 1);
    PasteboardPutItemFlavor(otherExchange.getPasteboard(), PasteboardItemID(1), CFSTR("com.example.private"),
                            bytes, kPasteboardFlavorNoFlags);
    CFRelease(bytes);
    g_log.clear();
    display().dragOver(shown.id, 50, 10, textBoard(otherExchange), NSDragOperationCopy);
    display().dropDrag();
    run();
    EXPECT_EQ(display().dragAnswer(), 0u);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(DragWindowFixture, WindowsThatGoDuringADragLeaveNothingDangling)
{
    Shown first;
    Shown second;
    first.target->acceptDrops(DS::DropEffectCopy, nullptr);
    second.target->acceptDrops(DS::DropEffectCopy, nullptr);
    TextClipBoardFormat text;
    text.setValue("kept");
    ExchangeData exchange(text, false);

    // The first window's widget is the drag's target and observer when the window goes; the drag
    // goes on over the second window and is dropped there.
    display().dragOver(first.id, 50, 10, textBoard(exchange), NSDragOperationCopy);
    run();
    display().mouse(first.id, MouseEvent::Type::Down, 5, 5); // its view made the last mouse event
    run();
    first.close();
    run();
    display().dragOver(second.id, 50, 10, textBoard(exchange), NSDragOperationCopy);
    display().dropDrag();
    run();
    EXPECT_EQ(g_log, (std::vector<std::string>{"target drop kept effect 1"}));

    // A drag started now finds no view: the first window's went with it.
    getDragDropDelegate().DoDragText("late", DS::DropEffectCopy, boost::none);
    EXPECT_TRUE(display().shownDrags().empty());

    // A window that goes while a drag of its internal data runs: the drag's data is refused
    // elsewhere without reaching the window, and its source widget, gone too, hears nothing.
    Shown third;
    DragDropData data(DragDropManager::registerFormat("WindowDragDropTest.gone"));
    second.target->acceptDrops(DS::DropEffectCopy, &data);
    display().mouse(third.id, MouseEvent::Type::Down, 5, 5);
    run();
    display().scriptNextDrag([&](const DragModel& drag) -> unsigned long {
        third.close();
        run();
        display().dragOver(second.id, 50, 10, drag.pasteboard, drag.sourceOperationMask);
        run();
        const unsigned long answer = display().dragAnswer();
        display().dropDrag();
        run();
        return answer;
    });
    g_log.clear();
    getDragDropDelegate().DoDragWithCallback(third.source.get(), &data, DS::DropEffectCopy,
                                             third.window.get(), boost::none);
    ASSERT_EQ(display().shownDrags().size(), 1u);
    EXPECT_EQ(display().shownDrags()[0].operation, 0u);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(DragDropManager::s_pDragSourceWindow, nullptr);
}

} // namespace
