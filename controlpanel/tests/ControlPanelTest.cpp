// The control panel as a user meets it: the root panel on a pane styled by the shipped skin, the
// simulated Kessa on the simulated bus behind a real AudioClient::Device, clicks at the widgets'
// rectangles through the pane's routing and polls on virtual widget-timer ticks. What is checked
// is what the user sees (texts, attributes, switch values) and the transfers on the bus.
#include "Dax2TestSupport.h"
#include "SkinSource.h"
#include "SyntheticFont.h"
#include "TransferTexts.h"
#include "WidgetPath.h"
#include "WidgetTestSupport.h"

#include <AudioClient/Device.h>
#include <AudioClient/DeviceIds.h>
#include <ControlPanel.h>
#include <Dax2/USBDeviceInfo.h>
#include <Vela/StyleSheetManager.h>

#include <algorithm>
#include <deque>
#include <sstream>

namespace {

using AudioClient::Device;
using dax2_test::SimFault;
using dax2_test::SimKessa;
using dax2_test::SimKessaConfig;
using Orvo::Vela::Widget;
using Orvo::Vosk::Point;
using namespace cp_test;
using VelaTest::Act;

// The skin's sheet, with real fonts: the tooltip and the labels measure their texts.
class FontedSkinSource : public SkinSource {
public:
    const Orvo::Mirra::Font* getFont(const Orvo::Mirra::Font::CreateData& data) override
    {
        const std::string key =
            data.name + "/" + std::to_string(data.size) + "/" + std::to_string(data.flags);
        auto found = m_collFonts.find(key);
        if (found != m_collFonts.end())
            return found->second.get();
        std::vector<uint8_t> bytes = mirra_test::defaultFontBytes();
        if (!data.name.empty()) {
            const std::string file = readFile(kSkin + "fonts/" + data.name);
            bytes.assign(file.begin(), file.end());
        }
        m_collBytes.push_back(std::move(bytes));
        auto font = std::make_unique<Orvo::Mirra::Font>();
        if (!mirra_test::createFromBytes(*font, m_collBytes.back(), key, data.size ? data.size : 12,
                                         data.flags))
            return nullptr;
        return (m_collFonts[key] = std::move(font)).get();
    }

private:
    std::map<std::string, std::unique_ptr<Orvo::Mirra::Font>> m_collFonts;
    std::deque<std::vector<uint8_t>> m_collBytes;
};

class FakeShell : public ControlPanelShell {
public:
    bool hasPlatformWindow() const override { return true; }
    Point getClientSize() const override { return m_size; }
    void setClientSize(const Point& size) override { m_size = size; }
    bool isApplicationVisible() const override { return m_bVisible; }
    std::string getVersionInfo() const override { return "1.2.345"; }

    Point m_size{1, 1};
    bool m_bVisible = true;
};

class ControlPanelOnBus : public dax2_test::BusFixture {
protected:
    void TearDown() override
    {
        m_pane.setRoot(nullptr, "");
        m_panel.reset();
        m_device.reset();
        BusFixture::TearDown();
    }

    std::shared_ptr<SimKessa> plugKessa(uint8_t revision)
    {
        SimKessaConfig config;
        config.vendorId = AudioClient::interfaceVendorId();
        config.productId = 0x1021;
        config.hardwareRevision = revision;
        config.releaseNumber = 0x0123;
        config.serialNumber = "SIM00042";
        auto kessa = std::make_shared<SimKessa>(config);
        m_kessaId = m_bus->plug(kessa);
        runUntilIdle();
        return kessa;
    }

    // Starts the panel as the window does: the facade connects, the panel is built, styled and
    // initialised; the transfer log is cleared after the connection's descriptor reads.
    void start()
    {
        m_device = std::make_unique<Device>();
        m_device->connect([this] {
            if (m_panel)
                m_panel->updateValues();
        });
        m_bus->clearTransferLog();
        m_panel = std::make_shared<ControlPanel>(&m_shell, m_device.get());
        m_panel->build();
        m_pane.setSize(Point{1200, 800});
        ASSERT_TRUE(m_manager.loadDefaultStyleSheet("DefaultStyles.txt"));
        m_pane.setRoot(m_panel, "RootPanel");
        m_panel->init();
        layout();
    }
    void layout() { VelaTest::runUpdate(m_pane); }

    Widget& at(const std::string& path)
    {
        Widget* w = cp_test::findWidget(m_panel.get(), path);
        if (!w) {
            ADD_FAILURE() << "no widget " << path;
            return *m_panel;
        }
        return *w;
    }
    Point centre(const std::string& path)
    {
        Widget& w = at(path);
        const Orvo::Vosk::Rect r = w.getRect();
        EXPECT_GT(r.width(), 0) << path;
        EXPECT_GT(r.height(), 0) << path;
        return w.getTranslatedLocalToWindow(Point{r.width() / 2, r.height() / 2});
    }
    // A user's click at the widget's centre; answers the transfers it caused.
    Texts click(const std::string& path)
    {
        layout();
        const Point p = centre(path);
        m_bus->clearTransferLog();
        VelaTest::perform(m_pane, Act::Press, p);
        VelaTest::perform(m_pane, Act::Release, p);
        layout();
        return setupTexts();
    }
    // One poll: the 20 widget-timer ticks; answers the transfers of the poll.
    Texts poll()
    {
        m_bus->clearTransferLog();
        for (int i = 0; i < ControlPanel::kPollTicks; ++i)
            VelaTest::perform(m_pane, Act::Tick, Point{});
        layout();
        return setupTexts();
    }
    std::string text(const std::string& path) { return static_cast<Orvo::Vela::Label&>(at(path)).getText(); }
    std::string message() { return text(std::string(kInfo) + "labelInfoMessage"); }
    int value(char letter, const std::string& sw)
    {
        return static_cast<Orvo::Vela::Switcher&>(at(channelPath(letter, sw))).getValue();
    }
    InfoBar::tMessage shown() { return m_panel->infoBar()->getMessage(); }
    std::string attribute(const std::string& path, const char* name)
    {
        const std::string* value = at(path).getAttributes().getAttribute(orvo::symbol(std::string(name)));
        return value ? *value : "(none)";
    }

    FontedSkinSource m_source;
    Orvo::Vela::StyleSheetManager m_manager{m_source};
    Orvo::Vela::Pane m_pane;
    FakeShell m_shell;
    std::unique_ptr<Device> m_device;
    std::shared_ptr<ControlPanel> m_panel;
    dax2_test::DeviceId m_kessaId = 0;
};

const std::string& textOf(InfoBar::eMessageID id)
{
    return InfoBar::s_collMessages.at(id);
}

TEST_F(ControlPanelOnBus, StartsConnectedOnTheCurrentPage)
{
    for (uint8_t revision : {1, 2}) {
        SCOPED_TRACE(int(revision));
        auto kessa = plugKessa(revision);
        start();
        // The first read-back wrote each channel's mode back once (the switches started at 0).
        EXPECT_EQ(m_panel->channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
        EXPECT_TRUE(at(std::string(kTab) + "barButtons/btnCurrent").isSelected());
        EXPECT_FALSE(at(std::string(kTab) + "barButtons/btnStartup").isSelected());
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        EXPECT_EQ(shown().kind, MsgKindInfo);
        EXPECT_FALSE(at(std::string(kInfo) + "labelInfoIcon").isActive());
        EXPECT_EQ(value('B', "swLine"), 1);
        EXPECT_EQ(value('B', "swPhono"), 0);
        // A poll only reads when the display matches.
        EXPECT_EQ(poll(), readBack(0, revision));
        EXPECT_EQ(at(channelPath('D', "swMulticoreCable")).getParent()->isActive(), revision >= 2);
        TearDown();
        SetUp();
    }
}

TEST_F(ControlPanelOnBus, StartsWithoutAnInterfaceAndFollowsPlugging)
{
    start();
    EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
    EXPECT_EQ(shown().kind, MsgKindError);
    EXPECT_TRUE(at(std::string(kInfo) + "labelInfoIcon").isActive());
    EXPECT_FALSE(at(std::string(kTab) + "barButtons").isEnabled());
    EXPECT_FALSE(at(std::string(kTab) + "barChannels").isEnabled());
    EXPECT_FALSE(at(std::string(kTab) + "barButtons/btnCurrent").isSelected());
    EXPECT_FALSE(at(std::string(kTab) + "barButtons/btnStartup").isSelected());
    EXPECT_EQ(poll(), Texts{});
    EXPECT_EQ(click(channelPath('B', "swDirectThru")), Texts{});

    m_bus->clearTransferLog();
    plugKessa(2);
    Texts afterConnect; // the descriptor reads of the connection come first
    for (const auto& t : setupTexts())
        if (t.rfind("80 06", 0) != 0)
            afterConnect.push_back(t);
    EXPECT_EQ(afterConnect, readBack(0, 2, lineWrites(0)));
    EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
    EXPECT_TRUE(at(std::string(kTab) + "barChannels").isEnabled());
    EXPECT_EQ(at(std::string(kTab) + "barChannels/barChannelSettingsA").getStyleSymbol().string(),
              "ControlPanel");

    // Unplugged: the error, the controls disabled and cleared, the panels back to their short height.
    m_bus->unplug(m_kessaId);
    runUntilIdle();
    EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
    EXPECT_FALSE(at(std::string(kTab) + "barChannels").isEnabled());
    EXPECT_EQ(value('A', "swLine"), 0);
    EXPECT_EQ(poll(), Texts{});
}

// Each click on each page sends exactly its one write, to the page shown.
TEST_F(ControlPanelOnBus, ClicksSendTheirWrites)
{
    auto kessa = plugKessa(2);
    start();
    struct Case {
        char channel;
        const char* sw;
        unsigned request, value;
    };
    const Case cases[] = {
        {'B', "swDirectThru", 0x01, 1},     {'B', "swPhono", 0x02, 1},
        {'B', "swPhono", 0x02, 1},          {'A', "swLine", 0x02, 0},
        {'D', "swMulticoreCable", 0x03, 1}, {'D', "swMulticoreCable", 0x03, 0},
    };
    for (unsigned page : {0u, 1u}) {
        if (page == 1) {
            // Channel B shows Phono, its start-up setting is Line: written back as the page shows it.
            EXPECT_EQ(click(std::string(kTab) + "barButtons/btnStartup"),
                      readBack(1, 2, {{}, {W(0x02, 1, 0x0105), W(0x02, 0, 0x0105)}}));
            EXPECT_EQ(message(), textOf(InfoBar::MsgClickLock));
            // Locked: the switches are disabled and take no click.
            EXPECT_EQ(click(channelPath('B', "swDirectThru")), Texts{});
            EXPECT_EQ(click(std::string(kInfo) + "btnLock"), Texts{});
            EXPECT_EQ(message(), textOf(InfoBar::MsgConfirmStartup));
            EXPECT_FALSE(at(std::string(kTab) + "barButtons/btnCurrent").isEnabled());
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(1, c.channel) + " " + c.sw + (page ? " start-up" : " current"));
            const unsigned index = page << 8 | (3 + 2 * (c.channel - 'A'));
            EXPECT_EQ(click(channelPath(c.channel, c.sw)), Texts{W(c.request, c.value, index)});
        }
        EXPECT_EQ(value('B', "swPhono"), 1);
        EXPECT_EQ(value('B', "swLine"), 0);
        EXPECT_EQ(value('A', "swLine"), 1);
    }
    EXPECT_EQ(kessa->settings(1)[1].inputMode, 1);
    EXPECT_TRUE(kessa->settings(1)[1].directThru);
}

// SAVE stores in flash once and returns to the Current page; CANCEL and the lock button do not
// store, and the edits already sent stay in the start-up settings.
TEST_F(ControlPanelOnBus, SaveCancelAndLock)
{
    struct Case {
        const char* button;
        bool stores;
    };
    for (const Case& c :
         {Case{"btnSaveSettings", true}, Case{"btnDiscardSettings", false}, Case{"btnLock", false}}) {
        SCOPED_TRACE(c.button);
        auto kessa = plugKessa(1);
        start();
        click(std::string(kTab) + "barButtons/btnStartup");
        click(std::string(kInfo) + "btnLock");
        EXPECT_EQ(click(channelPath('C', "swDirectThru")), Texts{W(0x01, 1, 0x0107)});
        // On the unlocked page a poll reads, but leaves the edit on show.
        EXPECT_EQ(poll(), readBack(1, 1));
        EXPECT_EQ(value('C', "swDirectThru"), 1);
        Texts expected = c.stores ? Texts{W(0x10, 0, 0)} : Texts{};
        expected += readBack(0, 1);
        EXPECT_EQ(click(std::string(kInfo) + c.button), expected);
        EXPECT_EQ(m_panel->channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        EXPECT_EQ(kessa->flash()[2].directThru, c.stores);
        EXPECT_TRUE(kessa->settings(1)[2].directThru);
        TearDown();
        SetUp();
    }
}

// A failed flash store is shown and keeps the page open; a failed start-up write is shown and
// taken back on show.
TEST_F(ControlPanelOnBus, FailedStartupWritesAreShown)
{
    auto kessa = plugKessa(2);
    start();
    click(std::string(kTab) + "barButtons/btnStartup");
    click(std::string(kInfo) + "btnLock");
    m_bus->injectFault(m_kessaId, SimFault::stall());
    // The failed write, then the channel read at once: the switch shows the interface again.
    Texts failed{W(0x01, 1, 0x0103)};
    failed += channelReads(1, 3, 2);
    EXPECT_EQ(click(channelPath('A', "swDirectThru")), failed);
    EXPECT_EQ(value('A', "swDirectThru"), 0);
    EXPECT_EQ(message(), textOf(InfoBar::MsgChangeFailed));
    EXPECT_EQ(shown().kind, MsgKindUnlocked);
    EXPECT_TRUE(at(std::string(kInfo) + "btnSaveSettings").isActive());

    m_bus->injectFault(m_kessaId, SimFault::stall());
    EXPECT_EQ(click(std::string(kInfo) + "btnSaveSettings"), Texts{W(0x10, 0, 0)});
    EXPECT_EQ(message(), textOf(InfoBar::MsgSaveFailed));
    EXPECT_FALSE(m_panel->channelSetupTab().isLocked());
    EXPECT_EQ(m_panel->channelSetupTab().getPage(), ChannelSetupTab::PageStartup);
    EXPECT_TRUE(at(std::string(kInfo) + "btnSaveSettings").isActive());
    // Another try stores it.
    EXPECT_EQ(click(std::string(kInfo) + "btnSaveSettings")[0], W(0x10, 0, 0));
    EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
}

// A read that fails writes nothing and changes nothing on show: a stalled first read (channel A's
// Direct Thru), and a time-out that fails the rest of the read-back (every mode read among them).
TEST_F(ControlPanelOnBus, AFailedReadWritesNothing)
{
    auto kessa = plugKessa(2);
    start();
    click(channelPath('A', "swPhono"));
    click(channelPath('A', "swDirectThru"));
    for (const SimFault& fault : {SimFault::stall(), SimFault::failTransfer(kIOReturnTimeout)}) {
        m_bus->injectFault(m_kessaId, fault);
        for (const auto& t : poll())
            EXPECT_EQ(t.rfind("C0", 0), 0u) << "a write: " << t;
        EXPECT_EQ(value('A', "swPhono"), 1);
        EXPECT_EQ(value('A', "swLine"), 0);
        EXPECT_EQ(value('A', "swDirectThru"), 1);
        EXPECT_EQ(kessa->settings(0)[0].inputMode, 1);
        // The next poll reads all again and finds the display right.
        EXPECT_EQ(poll(), readBack(0, 2));
    }
}

// The interface changes its settings from its own buttons too, so every poll reads all of them
// again: the next poll shows a change that the panel did not make, with the same reads as ever.
TEST_F(ControlPanelOnBus, AChangeOnTheInterfaceShowsAtTheNextPoll)
{
    auto kessa = plugKessa(2);
    start();
    EXPECT_EQ(poll(), readBack(0, 2));
    const struct {
        char letter;
        const char* control;
        uint8_t request;
        uint16_t index;
        Texts writesAfterReads; // what the read-back sends back of it
    } cases[] = {
        {'B', "swDirectThru", 0x01, 0x0005, {}},
        {'C', "swPhono", 0x02, 0x0007, {W(0x02, 1, 0x0007)}},
        {'D', "swMulticoreCable", 0x03, 0x0009, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(value(c.letter, c.control), 0);
        // The change as the interface's own button makes it: not through the panel.
        uint32_t done = 0;
        ASSERT_EQ(kIOReturnSuccess,
                  m_bus->controlTransfer(m_kessaId, dax2_test::SetupPacket{0x40, c.request, 1, c.index, 0},
                                         nullptr, 1000, done));
        layout();
        EXPECT_EQ(value(c.letter, c.control), 0) << "shown only once polled";
        std::vector<Texts> writes(4);
        writes[(c.index - 3) / 2] = c.writesAfterReads;
        EXPECT_EQ(poll(), readBack(0, 2, writes));
        EXPECT_EQ(value(c.letter, c.control), 1);
        EXPECT_EQ(poll(), readBack(0, 2)) << "and stays shown";
        EXPECT_EQ(value(c.letter, c.control), 1);
    }
}

TEST_F(ControlPanelOnBus, AboutOverlayTexts)
{
    plugKessa(2);
    start();
    click("HeaderPanel/barTitleBackground/btnAbout");
    ASSERT_TRUE(m_panel->isOverlayActive());
    EXPECT_EQ(text("AboutPanel/AboutBar/AboutLabelBar/AboutVersionFirmware"), "Version 1.2.345");
    EXPECT_EQ(text("AboutPanel/AboutBar/AboutLabelBar/AboutSerial"), "Firmware: 35   Device: SIM00042");
    m_bus->unplug(m_kessaId);
    runUntilIdle();
    EXPECT_TRUE(m_panel->isOverlayActive());
    EXPECT_EQ(text("AboutPanel/AboutBar/AboutLabelBar/AboutSerial"), "(no device connected)");
    EXPECT_EQ(click("AboutPanel"), Texts{});
    EXPECT_FALSE(m_panel->isOverlayActive());

    Orvo::Dax2::USBDeviceInfo info;
    info.releaseNumber = 0x0123;
    struct Case {
        uint16_t product, release;
        const char* text;
    };
    for (const Case& c :
         {Case{0x1500, 0x0123, "Firmware: 1.2.3   Device: "}, Case{0x1410, 0x0123, "Firmware: 35   Device: "},
          Case{0x1021, 0x0123, "Firmware: 35   Device: "},
          Case{0x1500, 0x1234, "Firmware: 18.3.4   Device: "}}) {
        info.productId = c.product;
        info.releaseNumber = c.release;
        EXPECT_EQ(ControlPanel::firmwareText(info), c.text);
    }
}

// The tooltip: placed on a move, shown at the next poll, with the help text of the widget.
TEST_F(ControlPanelOnBus, TooltipsOnVirtualTicks)
{
    plugKessa(2);
    start();
    Widget& tip = at("labelToolTip");
    struct Case {
        std::string path;
        const char* text;
    };
    const Case cases[] = {
        {std::string(kTab) + "barButtons/btnCurrent", "Current Configuration: Sets the current (temporary) "
                                                      "configuration of the interface."},
        {channelPath('C', "swPhono"),
         "Phono Input Sensitivity: Select this option if a turntable is connected "
         "to this channel."},
        {channelPath('C', "labelPhono"),
         "Phono Input Sensitivity: Select this option if a turntable is connected "
         "to this channel."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VelaTest::perform(m_pane, Act::LeaveWindow, Point{-1, -1});
        EXPECT_FALSE(tip.isVisible());
        VelaTest::perform(m_pane, Act::Move, centre(c.path));
        EXPECT_FALSE(tip.isVisible());
        poll();
        EXPECT_TRUE(tip.isVisible());
        // Wrapped into lines: with the breaks read as spaces, the help text.
        std::string shown = text("labelToolTip");
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(shown, c.text);
    }
    // Hidden application: no tooltip shown.
    VelaTest::perform(m_pane, Act::LeaveWindow, Point{-1, -1});
    m_shell.m_bVisible = false;
    VelaTest::perform(m_pane, Act::Move, centre(channelPath('C', "swPhono")));
    EXPECT_EQ(poll(), Texts{});
    EXPECT_FALSE(tip.isVisible());
}

// The info bar turns each kind into its look: the attribute word and the children taking part.
TEST_F(ControlPanelOnBus, InfoBarKinds)
{
    start();
    struct Case {
        eMessageKind kind;
        const char* word;
        bool icon, lock, buttons;
    };
    const Case cases[] = {
        {MsgKindOk, "ok", true, false, false},         {MsgKindError, "error", true, false, false},
        {MsgKindInfo, "info", false, false, false},    {MsgKindLocked, "info", false, true, false},
        {MsgKindUnlocked, "error", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        m_panel->setInfoMessage({c.kind, InfoBar::MsgClickLock});
        EXPECT_EQ(attribute(std::string(kTab) + "barInfo", "background"), c.word);
        EXPECT_EQ(attribute(std::string(kInfo) + "labelInfoIcon", "icon"), c.word);
        EXPECT_EQ(at(std::string(kInfo) + "labelInfoIcon").isActive(), c.icon);
        EXPECT_EQ(at(std::string(kInfo) + "btnLock").isActive(), c.lock);
        EXPECT_EQ(at(std::string(kInfo) + "btnSaveSettings").isActive(), c.buttons);
        EXPECT_EQ(at(std::string(kInfo) + "btnDiscardSettings").isActive(), c.buttons);
    }
    // An id without a text keeps the text on show; the kind still applies.
    m_panel->setInfoMessage({MsgKindOk, static_cast<InfoBar::eMessageID>(15)});
    EXPECT_EQ(message(), textOf(InfoBar::MsgClickLock));
    EXPECT_EQ(attribute(std::string(kTab) + "barInfo", "background"), "ok");
    // No text of ours promises that CANCEL takes back what was sent.
    for (const auto& [id, text] : InfoBar::s_collMessages)
        EXPECT_EQ(text.find("undo"), std::string::npos) << id;
}

// An interface this user may not open is named as such, not as missing.
TEST_F(ControlPanelOnBus, AccessRefusedIsShown)
{
    plugKessa(2);
    m_bus->injectFault(m_kessaId, SimFault::failOpen(kIOReturnNotPrivileged));
    start();
    ASSERT_TRUE(m_device->isAccessRefused());
    EXPECT_EQ(message(), textOf(InfoBar::MsgAccessRefused));
    EXPECT_EQ(shown().kind, MsgKindError);
    EXPECT_FALSE(at(std::string(kTab) + "barChannels").isEnabled());
    // Gone from the bus: the plain not-found message.
    m_bus->unplug(m_kessaId);
    runUntilIdle();
    poll();
    EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
}

// While the application is hidden no poll reaches the interface; an arrival then still reads back.
// The window's close relocks an unlocked Startup page and reads page 0, without storing.
TEST_F(ControlPanelOnBus, HiddenApplicationAndClose)
{
    auto kessa = plugKessa(2);
    start();
    m_shell.m_bVisible = false;
    EXPECT_EQ(poll(), Texts{});
    m_bus->unplug(m_kessaId);
    runUntilIdle();
    m_bus->clearTransferLog();
    m_bus->plug(kessa);
    runUntilIdle();
    EXPECT_EQ(setupTexts().size(), readBack(0, 2, lineWrites(0)).size() + 4); // descriptor reads
    m_shell.m_bVisible = true;
    EXPECT_EQ(poll(), readBack(0, 2));

    click(std::string(kTab) + "barButtons/btnStartup");
    click(std::string(kInfo) + "btnLock");
    m_bus->clearTransferLog();
    m_panel->onHide();
    EXPECT_EQ(setupTexts(), readBack(0, 2));
    EXPECT_FALSE(m_panel->channelSetupTab().isLocked());
    EXPECT_EQ(m_panel->channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
    EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
}

// A relock made while no interface was connected leaves no locked Current page behind.
TEST_F(ControlPanelOnBus, CurrentPageIsNeverLockedWhenConnected)
{
    start();
    m_panel->onHide(); // the window closed before any interface arrived
    plugKessa(2);
    EXPECT_EQ(m_panel->channelSetupTab().getPage(), ChannelSetupTab::PageCurrent);
    EXPECT_FALSE(m_panel->channelSetupTab().isLocked());
    EXPECT_EQ(attribute(channelPath('B', "swDirectThru"), "isLocked"), "false");
    EXPECT_EQ(click(channelPath('B', "swDirectThru")), Texts{W(0x01, 1, 0x0005)});
    EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
}

// A widget linked to the channel setup tab takes panel A's height at each layout of the tab;
// without one the layout touches nothing else.
TEST_F(ControlPanelOnBus, ALinkedWidgetTakesPanelAsHeight)
{
    plugKessa(2);
    start();
    ChannelSetupTab& tab = m_panel->channelSetupTab();
    EXPECT_EQ(tab.m_pLinkedWidget, nullptr) << "the application links none";
    auto linked = std::make_shared<Orvo::Vela::Label>();
    tab.m_pLinkedWidget = linked;
    m_panel->heightsChanged();
    layout();
    ASSERT_GT(tab.panel(0).getRect().height(), 0);
    EXPECT_EQ(linked->getRect().height(), tab.panel(0).getRect().height());
    EXPECT_EQ(linked->getRect().width(), 0) << "no width left beside panel A";
    tab.m_pLinkedWidget.reset();
}

} // namespace
