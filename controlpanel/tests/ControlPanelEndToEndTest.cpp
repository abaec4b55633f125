// The control panel from the user's side, through the running application: the real module and
// window on the headless display, the simulated Kessa on the simulated bus, mouse input through
// the display at the widgets' window rectangles and time on a virtual clock, so that each poll
// (every 0.8 s) and each tooltip comes at a known tick. What is checked is what the window shows
// and the exact transfers on the bus. The few cases that need the panel's own state or a shell of
// the test's own are tested on the root panel itself (ControlPanelTest.cpp).
#include "RunningApp.h"
#include "TransferTexts.h"

#include "StartupManager.h"

#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vela/Label.h>
#include <Vela/Switcher.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using namespace cp_test;
using orvo::platform::display::MouseEvent;
using orvo::platform::usb::SetupPacket;

const std::string& textOf(InfoBar::eMessageID id)
{
    return InfoBar::s_collMessages.at(id);
}

class ControlPanelEndToEndTest : public RunningApp {
protected:
    // One poll: 0.8 s of virtual time, the 20 master ticks of the panel's widget timer.
    Texts poll()
    {
        m_bus->clearTransferLog();
        orvo_test::advanceBy(800ms);
        return setupTexts();
    }
    // A user's click comes after the window has laid out and painted what changed: one master tick
    // (40 ms) passes first, then the click; answers the transfers of the click alone.
    Texts click(const std::string& path, int clickCount = 1)
    {
        tick();
        return RunningApp::click(path, clickCount);
    }
    // The transfers with the connection's descriptor reads left out.
    Texts vendorTexts() const
    {
        Texts vendor;
        for (const std::string& t : setupTexts())
            if (t.rfind("80 06", 0) != 0)
                vendor.push_back(t);
        return vendor;
    }
    std::string text(const std::string& path) const
    {
        auto* label = dynamic_cast<Orvo::Vela::Label*>(widget(path));
        return label ? label->getText() : "(no label)";
    }
    std::string message() const { return text(kInfo + "labelInfoMessage"); }
    ControlPanel& panel() const { return *window()->controlPanel(); }
    eMessageKind messageKind() const { return panel().infoBar()->getMessage().kind; }
    int value(char letter, const std::string& sw) const
    {
        auto* s = dynamic_cast<Orvo::Vela::Switcher*>(widget(channelPath(letter, sw)));
        return s ? s->getValue() : -1;
    }
    Orvo::Vosk::Point contentSize() const
    {
        const auto size = shown()->contentRect().size;
        return Orvo::Vosk::Point{int(size.width), int(size.height)};
    }
    void moveTo(Orvo::Vosk::Point p)
    {
        display().mouse(shown()->id(), MouseEvent::Type::Moved, p.x, p.y);
        runUntilIdle();
    }
    // One master tick: the window lays out (and resizes) and paints what changed.
    static void tick() { orvo_test::advanceBy(40ms); }
    // A write of `request` with `value` to the interface by another program on the host: the
    // interface changes without this application taking part.
    static void changeOnTheDevice(dax2_test::SimKessa& kessa, uint8_t request, uint16_t value, uint16_t index)
    {
        SetupPacket setup{0x40, request, value, index, 0};
        uint32_t done = 0;
        ASSERT_EQ(kessa.handleRequest(setup, nullptr, done), kIOReturnSuccess);
    }

    orvo_test::ScopedVirtualTime m_time;
};

#define START_OR_RETURN()                                                                                    \
    do {                                                                                                     \
        if (!start())                                                                                        \
            return;                                                                                          \
    } while (false)

TEST_F(ControlPanelEndToEndTest, StartsWithAndWithoutTheInterface)
{
    struct Case {
        int revision; // 0: no interface
        const char* name;
    };
    Orvo::Vosk::Point shortSize;
    for (const Case& c : {Case{0, "absent"}, Case{1, "revision 1"}, Case{2, "revision 2"}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<dax2_test::SimKessa> kessa;
        if (c.revision)
            kessa = plugKessa(uint8_t(c.revision));
        m_bus->clearTransferLog();
        START_OR_RETURN();
        ASSERT_TRUE(shown() && shown()->isVisible());
        if (!c.revision) {
            EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
            EXPECT_EQ(messageKind(), MsgKindError);
            EXPECT_TRUE(widget(kInfo + "labelInfoIcon")->isActive());
            EXPECT_FALSE(widget(kTab + "barButtons")->isEnabled());
            EXPECT_FALSE(widget(kTab + "barChannels")->isEnabled());
            EXPECT_FALSE(widget(kTab + "barButtons/btnCurrent")->isSelected());
            EXPECT_FALSE(widget(kTab + "barButtons/btnStartup")->isSelected());
            EXPECT_EQ(poll(), Texts{});
            EXPECT_EQ(click(channelPath('B', "swDirectThru")), Texts{});
            shortSize = contentSize();
        } else {
            const unsigned revision = unsigned(c.revision);
            // The first read-back writes each channel's mode back once (the switches start at 0).
            EXPECT_EQ(writesOf(vendorTexts()), writesOf(readBack(0, revision, lineWrites(0))));
            EXPECT_EQ(panel().channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
            EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
            EXPECT_EQ(messageKind(), MsgKindInfo);
            EXPECT_FALSE(widget(kInfo + "labelInfoIcon")->isActive());
            EXPECT_TRUE(widget(kTab + "barChannels")->isEnabled());
            EXPECT_TRUE(widget(kTab + "barButtons/btnCurrent")->isSelected());
            EXPECT_FALSE(widget(kTab + "barButtons/btnStartup")->isSelected());
            EXPECT_EQ(value('B', "swLine"), 1);
            EXPECT_EQ(value('B', "swPhono"), 0);
            EXPECT_EQ(value('C', "swLine"), 1);
            EXPECT_EQ(poll(), readBack(0, revision));
            // The Multicore Cable rows exist on revision 2 only; the window is taller with them.
            EXPECT_EQ(widget(channelPath('D', "swMulticoreCable"))->getParent()->isActive(), revision >= 2);
            if (revision == 1)
                EXPECT_EQ(contentSize(), shortSize);
            else
                EXPECT_GT(contentSize().y, shortSize.y);
            EXPECT_EQ(contentSize().x, shortSize.x);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ControlPanelEndToEndTest, TheFirstImageShownIsTheSettledWindow)
{
    // The window is sized to its content and painted whole before it shows, so the screen never
    // shows a window of an earlier size or layout: its first image is the one it settles on.
    START_OR_RETURN();
    auto* platformWindow = shown();
    ASSERT_TRUE(platformWindow && platformWindow->isVisible());
    // One image so far: the first one the screen got is the one checked here.
    ASSERT_EQ(platformWindow->presentCount(), 1);
    const orvo::platform::display::BackBuffer first = platformWindow->presented();
    EXPECT_EQ((Orvo::Vosk::Point{first.width, first.height}), contentSize());
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(platformWindow->presentCount(), 1);
    EXPECT_EQ(platformWindow->presented().pixels, first.pixels);
}

TEST_F(ControlPanelEndToEndTest, FollowsPluggingWhileRunning)
{
    START_OR_RETURN();
    const Orvo::Vosk::Point shortSize = contentSize();
    for (uint8_t revision : {2, 1, 2}) {
        SCOPED_TRACE(int(revision));
        m_bus->clearTransferLog();
        auto kessa = plugKessa(revision);
        EXPECT_EQ(vendorTexts(), readBack(0, revision, lineWrites(0)));
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        EXPECT_TRUE(widget(kTab + "barChannels")->isEnabled());
        EXPECT_EQ(widget(kTab + "barChannels/barChannelSettingsA")->getStyleSymbol().string(),
                  "ControlPanel");
        // The window follows the Multicore Cable rows as they come and go, at the next tick.
        tick();
        if (revision == 2)
            EXPECT_GT(contentSize().y, shortSize.y);
        else
            EXPECT_EQ(contentSize(), shortSize);
        EXPECT_EQ(click(channelPath('A', "swDirectThru")), Texts{W(0x01, 1, 0x0003)});

        m_bus->unplug(m_kessaId);
        runUntilIdle();
        // The error, the controls disabled and cleared, the window back to its short height.
        EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
        EXPECT_FALSE(widget(kTab + "barChannels")->isEnabled());
        EXPECT_EQ(value('A', "swDirectThru"), 0);
        EXPECT_EQ(value('A', "swLine"), 0);
        tick();
        EXPECT_EQ(contentSize(), shortSize);
        EXPECT_EQ(poll(), Texts{});
        EXPECT_EQ(click(channelPath('A', "swDirectThru")), Texts{});
    }
}

// Every switch of every channel, on both pages, sends exactly its one write to the page shown, a
// click on the mode already on show too.
TEST_F(ControlPanelEndToEndTest, EachClickSendsItsWrite)
{
    auto kessa = plugKessa(2);
    START_OR_RETURN();
    struct Case {
        const char* sw;
        unsigned request, value;
    };
    // From the start: Direct Thru off, Line, no Multicore Cable.
    const Case cases[] = {{"swDirectThru", 0x01, 1},     {"swPhono", 0x02, 1},
                          {"swPhono", 0x02, 1},          {"swLine", 0x02, 0},
                          {"swMulticoreCable", 0x03, 1}, {"swDirectThru", 0x01, 0},
                          {"swMulticoreCable", 0x03, 0}};
    for (unsigned page : {0u, 1u}) {
        if (page == 1) {
            // Channel B shows Phono, its start-up setting is Line: written back as the page shows it.
            EXPECT_EQ(click(channelPath('B', "swPhono")), Texts{W(0x02, 1, 0x0005)});
            EXPECT_EQ(click(kTab + "barButtons/btnStartup"),
                      readBack(1, 2, {{}, {W(0x02, 1, 0x0105), W(0x02, 0, 0x0105)}}));
            EXPECT_EQ(message(), textOf(InfoBar::MsgClickLock));
            // Locked: the switches take no click.
            EXPECT_EQ(click(channelPath('B', "swPhono")), Texts{});
            EXPECT_EQ(click(channelPath('B', "swDirectThru")), Texts{});
            EXPECT_EQ(click(kInfo + "btnLock"), Texts{});
            EXPECT_EQ(message(), textOf(InfoBar::MsgConfirmStartup));
            EXPECT_FALSE(widget(kTab + "barButtons/btnCurrent")->isEnabled());
        }
        for (char channel : {'A', 'B', 'C', 'D'})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(1, channel) + " " + c.sw + (page ? " start-up" : " current"));
                const unsigned index = page << 8 | (3 + 2 * unsigned(channel - 'A'));
                EXPECT_EQ(click(channelPath(channel, c.sw)), Texts{W(c.request, c.value, index)});
            }
        const auto settings = kessa->settings(uint8_t(page));
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(settings[i].inputMode, 0) << i;
            EXPECT_FALSE(settings[i].directThru) << i;
            const char channel = char('A' + i);
            EXPECT_EQ(value(channel, "swLine"), 1) << channel;
            EXPECT_EQ(value(channel, "swPhono"), 0) << channel;
            EXPECT_EQ(value(channel, "swDirectThru"), 0) << channel;
            EXPECT_EQ(value(channel, "swMulticoreCable"), 0) << channel;
        }
    }
    // Nothing reached the live page from the start-up page, nor the flash.
    EXPECT_EQ(kessa->flash()[0].inputMode, 0);
}

// A double click on a switch is one step: the switch and the interface agree afterwards.
TEST_F(ControlPanelEndToEndTest, DoubleClickOnASwitchStepsOnce)
{
    auto kessa = plugKessa(2);
    START_OR_RETURN();
    Texts both = click(channelPath('B', "swDirectThru"));
    both += click(channelPath('B', "swDirectThru"), 2);
    EXPECT_EQ(both, Texts{W(0x01, 1, 0x0005)});
    EXPECT_EQ(value('B', "swDirectThru"), 1);
    EXPECT_TRUE(kessa->settings(0)[1].directThru);
    EXPECT_EQ(poll(), readBack(0, 2));
}

// Each poll reads the page shown back, nothing in between; a change made on the interface by
// someone else is on show after the next poll, on the Current and on the locked Startup page.
TEST_F(ControlPanelEndToEndTest, PollsReadBackAndShowChangesFromTheDevice)
{
    auto kessa = plugKessa(2);
    START_OR_RETURN();
    m_bus->clearTransferLog();
    orvo_test::advanceBy(400ms);
    EXPECT_EQ(setupTexts(), Texts{});
    orvo_test::advanceBy(400ms);
    EXPECT_EQ(setupTexts(), readBack(0, 2));
    EXPECT_EQ(poll(), readBack(0, 2));

    changeOnTheDevice(*kessa, 0x01, 1, 0x0007);
    changeOnTheDevice(*kessa, 0x02, 1, 0x0007);
    changeOnTheDevice(*kessa, 0x03, 1, 0x0009);
    tick();
    EXPECT_EQ(value('C', "swDirectThru"), 0) << "shown only once polled";
    EXPECT_EQ(value('C', "swPhono"), 0);
    EXPECT_EQ(value('D', "swMulticoreCable"), 0);
    // A new input mode is written back as it is now shown, as on every change of the display.
    EXPECT_EQ(poll(), readBack(0, 2, {{}, {}, {W(0x02, 1, 0x0007)}}));
    EXPECT_EQ(value('C', "swDirectThru"), 1);
    EXPECT_EQ(value('C', "swPhono"), 1);
    EXPECT_EQ(value('C', "swLine"), 0);
    EXPECT_EQ(value('D', "swMulticoreCable"), 1);
    EXPECT_EQ(poll(), readBack(0, 2));
    EXPECT_EQ(value('C', "swDirectThru"), 1) << "and stays shown";
    EXPECT_EQ(value('C', "swPhono"), 1);
    EXPECT_EQ(value('D', "swMulticoreCable"), 1);

    click(kTab + "barButtons/btnStartup");
    changeOnTheDevice(*kessa, 0x01, 1, 0x0103);
    EXPECT_EQ(poll(), readBack(1, 2));
    EXPECT_EQ(value('A', "swDirectThru"), 1);
}

// The screen changes exactly at the ticks that change what is shown: quiet ticks and a poll that
// finds the interface as shown present nothing; a click is on the screen by the next tick, a
// change made on the interface by the tick of the poll that reads it back, and not before.
TEST_F(ControlPanelEndToEndTest, TheScreenChangesAtTheTickThatChangesIt)
{
    auto kessa = plugKessa(2);
    START_OR_RETURN();
    auto* platformWindow = shown();
    ASSERT_TRUE(platformWindow && platformWindow->isVisible());
    EXPECT_EQ(poll(), readBack(0, 2));
    const int settled = platformWindow->presentCount();
    EXPECT_EQ(poll(), readBack(0, 2));
    EXPECT_EQ(platformWindow->presentCount(), settled);

    const orvo::platform::display::BackBuffer before = platformWindow->presented();
    EXPECT_EQ(click(channelPath('A', "swDirectThru")), Texts{W(0x01, 1, 0x0003)});
    tick();
    EXPECT_GT(platformWindow->presentCount(), settled);
    EXPECT_TRUE(platformWindow->presented().pixels != before.pixels) << "the click was not painted";

    const int clicked = platformWindow->presentCount();
    const orvo::platform::display::BackBuffer shownAfterClick = platformWindow->presented();
    changeOnTheDevice(*kessa, 0x01, 1, 0x0007);
    m_bus->clearTransferLog();
    int ticks = 0;
    while (setupTexts().empty() && ticks <= 20) {
        EXPECT_EQ(platformWindow->presentCount(), clicked) << "after " << ticks << " ticks";
        tick();
        ++ticks;
    }
    ASSERT_EQ(setupTexts(), readBack(0, 2)) << "no poll within 20 ticks";
    EXPECT_EQ(value('C', "swDirectThru"), 1);
    EXPECT_GT(platformWindow->presentCount(), clicked);
    EXPECT_TRUE(platformWindow->presented().pixels != shownAfterClick.pixels) << "the change was not painted";
}

// SAVE stores in flash and goes back to the Current page; CANCEL and the lock relock without
// storing, and the edits already sent stay in the start-up settings. The info bar says what is
// going on at each step.
TEST_F(ControlPanelEndToEndTest, SaveCancelAndLockThroughTheWindow)
{
    struct Case {
        const char* button;
        bool stores;
    };
    for (const Case& c :
         {Case{"btnSaveSettings", true}, Case{"btnDiscardSettings", false}, Case{"btnLock", false}}) {
        SCOPED_TRACE(c.button);
        auto kessa = plugKessa(1);
        START_OR_RETURN();
        click(kTab + "barButtons/btnStartup");
        click(kInfo + "btnLock");
        EXPECT_EQ(click(channelPath('C', "swDirectThru")), Texts{W(0x01, 1, 0x0107)});
        EXPECT_EQ(click(channelPath('D', "swPhono")), Texts{W(0x02, 1, 0x0109)});
        // The unlocked page reads back but keeps the edits on show.
        EXPECT_EQ(poll(), readBack(1, 1));
        EXPECT_EQ(value('C', "swDirectThru"), 1);
        EXPECT_EQ(value('D', "swPhono"), 1);
        // Back on the Current page, channel D's mode is written back: first as the start-up page
        // showed it, then as the live page reads.
        Texts expected = c.stores ? Texts{W(0x10, 0, 0)} : Texts{};
        expected += readBack(0, 1, {{}, {}, {}, {W(0x02, 1, 0x0009), W(0x02, 0, 0x0009)}});
        EXPECT_EQ(click(kInfo + c.button), expected);
        EXPECT_EQ(panel().channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
        EXPECT_TRUE(widget(kTab + "barButtons/btnCurrent")->isSelected());
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        EXPECT_EQ(kessa->flash()[3].inputMode, c.stores ? 1 : 0);
        EXPECT_EQ(kessa->settings(1)[3].inputMode, 1);
        EXPECT_EQ(kessa->settings(0)[3].inputMode, 0);
        EXPECT_EQ(kessa->flash()[2].directThru, c.stores);
        EXPECT_TRUE(kessa->settings(1)[2].directThru);
        TearDown();
        SetUp();
    }
}

// A read that fails once writes nothing and leaves the window as it was: a stalled first read
// (channel A's Direct Thru), and a time-out that fails the rest of the read-back (every mode read
// among them). The next poll reads all again and finds the window right.
TEST_F(ControlPanelEndToEndTest, AFlakyInterfaceWritesNothing)
{
    auto kessa = plugKessa(2);
    START_OR_RETURN();
    click(channelPath('C', "swPhono"));
    click(channelPath('C', "swDirectThru"));
    for (bool startup : {false, true}) {
        if (startup)
            click(kTab + "barButtons/btnStartup");
        for (const dax2_test::SimFault& fault :
             {dax2_test::SimFault::stall(), dax2_test::SimFault::failTransfer(kIOReturnTimeout)}) {
            SCOPED_TRACE(std::string(startup ? "locked start-up page" : "current page") +
                         (fault.kind == dax2_test::SimFault::Kind::Stall ? ", stall" : ", time-out"));
            const auto before = kessa->settings(uint8_t(startup));
            m_bus->injectFault(m_kessaId, fault);
            for (const std::string& t : poll())
                EXPECT_EQ(t.rfind("C0", 0), 0u) << "not a read: " << t;
            EXPECT_EQ(kessa->settings(uint8_t(startup))[2].inputMode, before[2].inputMode);
            EXPECT_EQ(kessa->settings(uint8_t(startup))[2].directThru, before[2].directThru);
            EXPECT_EQ(value('C', "swPhono"), startup ? 0 : 1);
            EXPECT_EQ(value('C', "swLine"), startup ? 1 : 0);
            EXPECT_EQ(value('C', "swDirectThru"), startup ? 0 : 1);
            EXPECT_EQ(poll(), readBack(startup, 2));
        }
    }
}

TEST_F(ControlPanelEndToEndTest, AboutOverlayShowsVersionFirmwareAndSerial)
{
    plugKessa(2);
    START_OR_RETURN();
    EXPECT_EQ(click("HeaderPanel/barTitleBackground/btnAbout"), Texts{});
    ASSERT_TRUE(window()->controlPanel()->isOverlayActive());
    EXPECT_EQ(text(kAbout + "AboutVersionFirmware"), "Version " + window()->getVersionInfo());
    EXPECT_NE(window()->getVersionInfo(), "?.??.???");
    EXPECT_EQ(text(kAbout + "AboutSerial"), "Firmware: 35   Device: SIM00042");
    m_bus->unplug(m_kessaId);
    runUntilIdle();
    EXPECT_TRUE(window()->controlPanel()->isOverlayActive());
    EXPECT_EQ(text(kAbout + "AboutSerial"), "(no device connected)");
    // A click anywhere on it closes it, and clicks reach the panels again.
    EXPECT_EQ(click("AboutPanel"), Texts{});
    EXPECT_FALSE(window()->controlPanel()->isOverlayActive());
    plugKessa(2);
    EXPECT_EQ(click(channelPath('A', "swDirectThru")), Texts{W(0x01, 1, 0x0003)});
}

// The tooltip: placed when the pointer comes over a widget with help, shown at the next poll,
// beside the widget by the placement rules; hidden at once off the widgets with help and outside
// the window.
TEST_F(ControlPanelEndToEndTest, TooltipsPlacementAndTiming)
{
    plugKessa(2);
    START_OR_RETURN();
    Orvo::Vela::Widget* tip = widget("labelToolTip");
    ASSERT_NE(tip, nullptr);
    const auto& margin = tip->getOuterMargin();
    auto tipRect = [&] {
        const Orvo::Vosk::Point corner = tip->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
        const Orvo::Vosk::Rect r = tip->getRect();
        return Orvo::Vosk::Rect{corner.x, corner.y, corner.x + r.width(), corner.y + r.height()};
    };
    auto widgetRect = [&](const std::string& path) {
        Orvo::Vela::Widget* w = widget(path);
        const Orvo::Vosk::Point corner = w->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
        const Orvo::Vosk::Rect r = w->getRect();
        return Orvo::Vosk::Rect{corner.x, corner.y, corner.x + r.width(), corner.y + r.height()};
    };

    // Timing: nothing on the move, nothing until the poll, shown at the poll.
    const std::string phono = channelPath('B', "swPhono");
    poll();
    moveTo(centre(phono));
    EXPECT_FALSE(tip->isVisible());
    orvo_test::advanceBy(760ms);
    EXPECT_FALSE(tip->isVisible());
    orvo_test::advanceBy(40ms);
    ASSERT_TRUE(tip->isVisible());
    // Wrapped into lines: with the breaks read as spaces, the help text.
    std::string shownText = text("labelToolTip");
    std::replace(shownText.begin(), shownText.end(), '\n', ' ');
    EXPECT_EQ(shownText, "Phono Input Sensitivity: Select this option if a turntable is connected to "
                         "this channel.");
    // Above the widget, its left edge three quarters across it.
    const Orvo::Vosk::Rect sw = widgetRect(phono);
    Orvo::Vosk::Rect placed = tipRect();
    EXPECT_EQ(placed.left, sw.left + 3 * sw.width() / 4 + margin.left);
    EXPECT_EQ(placed.bottom, sw.top - margin.bottom);

    // Once shown it follows the pointer from one widget with help to the next, placed anew at
    // once (on the screen at the next tick) with that widget's help: onto the label with the same
    // help, then onto the last channel, where the window's right edge holds it, then onto a page
    // button, where the room above is too small and it goes below.
    struct Case {
        std::string path;
        const char* text;
        bool atRightEdge;
        bool below;
    };
    const Case cases[] = {
        {channelPath('B', "labelPhono"),
         "Phono Input Sensitivity: Select this option if a turntable is connected to this channel.", false,
         false},
        {channelPath('D', "swMulticoreCable"),
         "Multicore Cable Connection: Check this option, if you have connected your turntable to the mixer "
         "and this channel of the audio interface using Orvo's Multicore cable.",
         true, false},
        {kTab + "barButtons/btnCurrent",
         "Current Configuration: Sets the current (temporary) configuration of the interface.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        moveTo(centre(c.path));
        tick();
        EXPECT_TRUE(tip->isVisible());
        shownText = text("labelToolTip");
        std::replace(shownText.begin(), shownText.end(), '\n', ' ');
        EXPECT_EQ(shownText, c.text);
        placed = tipRect();
        const Orvo::Vosk::Rect r = widgetRect(c.path);
        if (c.below)
            EXPECT_EQ(placed.top, r.bottom + margin.bottom);
        else
            EXPECT_EQ(placed.bottom, r.top - margin.bottom);
        if (c.atRightEdge)
            EXPECT_EQ(placed.right + margin.right, contentSize().x);
        else
            EXPECT_EQ(placed.left, r.left + 3 * r.width() / 4 + margin.left);
    }

    // Off the widgets with help (the header) and out of the window: hidden at once.
    moveTo(centre("HeaderPanel/barTitleBackground/labelTitle"));
    EXPECT_FALSE(tip->isVisible());
    moveTo(centre(phono));
    poll();
    ASSERT_TRUE(tip->isVisible());
    display().mouse(shown()->id(), MouseEvent::Type::Exited, -1, -1);
    runUntilIdle();
    EXPECT_FALSE(tip->isVisible());
}

// A long help text wraps inside the tooltip's width: a box of several lines, not one long line.
TEST_F(ControlPanelEndToEndTest, LongTooltipsWrap)
{
    plugKessa(2);
    START_OR_RETURN();
    Orvo::Vela::Widget* tip = widget("labelToolTip");
    ASSERT_NE(tip, nullptr);
    poll();
    moveTo(centre(kTab + "barButtons/btnCurrent"));
    poll();
    ASSERT_TRUE(tip->isVisible());
    const std::string shownText = text("labelToolTip");
    ASSERT_GT(shownText.size(), 80u) << "a long help text";
    const Orvo::Vosk::Rect r = tip->getRect();
    EXPECT_LE(r.width(), 360);
    EXPECT_GE(r.height(), 36) << "more than one line";
    // Every line fits the width: the label is as wide as its widest line.
    EXPECT_EQ(static_cast<Orvo::Vela::Label*>(tip)->getWidthForText(shownText), r.width()) << shownText;
}

// With "ShowTooltips" off in the preferences no tooltip comes up.
TEST_F(ControlPanelEndToEndTest, NoTooltipsWhenSwitchedOff)
{
    plugKessa(2);
    StartupManager::get().setShowTooltips(false);
    const bool started = start();
    StartupManager::get().setShowTooltips(true);
    if (!started)
        return;
    moveTo(centre(channelPath('B', "swPhono")));
    poll();
    poll();
    EXPECT_FALSE(widget("labelToolTip")->isVisible());
}

} // namespace
