// The control panel's root panel at the widget level, for what needs the panel itself: what the
// running window cannot reach (a shell of the test's own with a hidden application, the window's
// close before any interface came, info bar messages set directly, a widget linked to the channel
// setup tab, the firmware text of products other than the simulated one) and failures injected at
// the steps of a start-up edit and at the opening, checked against the panel's own state. The
// panel is styled by the shipped skin, the simulated Kessa sits on the simulated bus behind a real
// AudioClient::Device, and clicks go to the widgets' rectangles through the pane's routing. What a
// user reaches through the window is tested end to end (ControlPanelEndToEndTest.cpp).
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
        ASSERT_TRUE(m_manager.loadDefault("DefaultStyles.txt"));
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

// The about card's firmware text follows the product: its release number as a version of three
// parts, or its low byte alone on the products that number their firmware so. The simulated
// interface is one product, so the window reaches one of these.
TEST(ControlPanelFirmwareText, FollowsTheProduct)
{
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

// While the application is hidden no poll reaches the interface and no tooltip comes up; an
// arrival then still reads back. The window's close relocks an unlocked Startup page and reads
// page 0, without storing.
TEST_F(ControlPanelOnBus, HiddenApplicationAndClose)
{
    auto kessa = plugKessa(2);
    start();
    m_shell.m_bVisible = false;
    EXPECT_EQ(poll(), Texts{});
    Widget& tip = at("labelToolTip");
    VelaTest::perform(m_pane, Act::LeaveWindow, Point{-1, -1});
    VelaTest::perform(m_pane, Act::Move, centre(channelPath('C', "swPhono")));
    EXPECT_EQ(poll(), Texts{});
    EXPECT_FALSE(tip.isVisible());
    VelaTest::perform(m_pane, Act::LeaveWindow, Point{-1, -1});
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
