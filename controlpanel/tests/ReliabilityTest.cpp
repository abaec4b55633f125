// The control panel as it runs for a long time with things going wrong: the real application on
// the headless display and the simulated bus under the virtual clock, idling for simulated hours,
// an interface plugged and unplugged thousands of times around the user's clicks, and faults in
// the middle of SAVE and of the user's changes. What is checked is what the user sees, what the
// interface holds, the transfer log, and that nothing (memory, timers, observers, widgets, open
// connections) piles up. They need the bundle's skin, so they run in the bundled copy of the tests.
#include "RunningApp.h"
#include "TransferTexts.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSNotificationCenter.h>
#include <Mirra/EventTarget.h>
#include <OrvoPlatform/Sanitizers.h>
#include <Vela/Label.h>
#include <Vela/Switcher.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using namespace cp_test;
using orvo::platform::usb::KessaSettings;

// Under either sanitizer the program runs several times slower: the long runs do a part of their
// work. Only AddressSanitizer keeps freed memory back (in quarantine), which the memory checks
// would take for growth.
constexpr bool kSanitized = orvo::platform::kAddressSanitizer || orvo::platform::kThreadSanitizer;
constexpr bool kFreedMemoryHeldBack = orvo::platform::kAddressSanitizer;

// The resident set size of this process in KiB, from /proc/self/status.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Counts the master timer's ticks.
class TickCounter : public Orvo::Mirra::EventTarget {
public:
    TickCounter() : m_timer(setEventTimer(0, 100)) {}
    ~TickCounter() override { killEventTimer(m_timer); }
    bool onEvent(unsigned id, Orvo::Mirra::EventData* data) override
    {
        if (id != Orvo::Mirra::kEventTimer)
            return EventTarget::onEvent(id, data);
        ++m_ticks;
        return true;
    }
    long m_ticks = 0;

private:
    Orvo::Mirra::HEventTimer m_timer;
};

// What could pile up while the program runs: run-loop items, notification observers, widgets and,
// on the bus, waiting reads and open driver connections.
struct Leftovers {
    long timers = 0, sources = 0, observers = 0;
    unsigned long registrations = 0;
    size_t widgets = 0, reads = 0, clients = 0;

    static Leftovers now(const dax2_test::SimBus& bus)
    {
        Leftovers l;
        CFIndex timers = 0, sources = 0, observers = 0;
        _CFRunLoopGetItemCounts(CFRunLoopGetMain(), kCFRunLoopDefaultMode, &timers, &sources, &observers);
        l.timers = timers;
        l.sources = sources;
        l.observers = observers;
        l.registrations = NSNotificationCenter::defaultCenter()->registrationCount();
        l.widgets = Orvo::Vela::Widget::liveCount();
        l.reads = bus.pendingReads();
        l.clients = bus.openUserClients();
        return l;
    }
    bool operator==(const Leftovers& o) const
    {
        return timers == o.timers && sources == o.sources && observers == o.observers &&
               registrations == o.registrations && widgets == o.widgets && reads == o.reads &&
               clients == o.clients;
    }
    friend std::ostream& operator<<(std::ostream& out, const Leftovers& l)
    {
        return out << "timers " << l.timers << ", sources " << l.sources << ", observers " << l.observers
                   << ", notification observers " << l.registrations << ", widgets " << l.widgets
                   << ", waiting reads " << l.reads << ", driver connections " << l.clients;
    }
};

// The read-backs in the log: each reads channel A's Direct Thru first.
long readBacks(const std::vector<std::string>& texts)
{
    long n = 0;
    for (const std::string& t : texts)
        n += t == R(0x01, 0x0003) || t == R(0x01, 0x0103);
    return n;
}

class ReliabilityTest : public RunningApp {
protected:
    // A switch's value, -1 when it is not there.
    int value(char letter, const std::string& sw) const
    {
        Orvo::Vela::Widget* w =
            window() ? findWidget(window()->controlPanel(), channelPath(letter, sw)) : nullptr;
        return w ? static_cast<Orvo::Vela::Switcher*>(w)->getValue() : -1;
    }
    std::string message() const
    {
        Orvo::Vela::Widget* w =
            window() ? findWidget(window()->controlPanel(), std::string(kInfo) + "labelInfoMessage")
                     : nullptr;
        return w ? static_cast<Orvo::Vela::Label*>(w)->getText() : "(no info bar)";
    }
    static const std::string& textOf(InfoBar::eMessageID id) { return InfoBar::s_collMessages.at(id); }
    ChannelSetupTab& tab() const { return window()->controlPanel()->channelSetupTab(); }

    // The switches as the panel shows them, and as they would show `settings`, one line per
    // channel ("A thru 1 phono 0 line 1 multicore 0"; multicore only on revision 2).
    std::string shownSwitches(uint8_t revision) const
    {
        std::ostringstream out;
        for (char c = 'A'; c <= 'D'; ++c) {
            out << c << " thru " << value(c, "swDirectThru") << " phono " << value(c, "swPhono") << " line "
                << value(c, "swLine");
            if (revision >= 2)
                out << " multicore " << value(c, "swMulticoreCable");
            out << "\n";
        }
        return out.str();
    }
    static std::string switchesFor(const KessaSettings& settings, uint8_t revision)
    {
        std::ostringstream out;
        for (unsigned i = 0; i < 4; ++i) {
            const auto& s = settings[i];
            out << char('A' + i) << " thru " << int(s.directThru) << " phono " << int(s.inputMode == 1)
                << " line " << int(s.inputMode == 0);
            if (revision >= 2)
                out << " multicore " << int(s.multicoreCable);
            out << "\n";
        }
        return out.str();
    }

    // A user's click at the widget's centre when it is on show; false when it is not (inactive,
    // hidden or of no size). The click is queued: it takes effect when the loop next runs.
    bool press(const std::string& path)
    {
        Orvo::Vela::Widget* w = window() ? findWidget(window()->controlPanel(), path) : nullptr;
        auto* platformWindow = shown();
        if (!w || !platformWindow || !w->isVisible() || !w->isActive())
            return false;
        const Orvo::Vosk::Rect r = w->getRect();
        if (r.width() <= 0 || r.height() <= 0)
            return false;
        const Orvo::Vosk::Point p =
            w->getTranslatedLocalToWindow(Orvo::Vosk::Point{r.width() / 2, r.height() / 2});
        display().click(platformWindow->id(), p.x, p.y);
        return true;
    }
    // press, then the loop until idle; answers the transfers it caused. Then one master tick, in
    // which the window lays out what changed, as before the user's next click.
    Texts tap(const std::string& path)
    {
        m_bus->clearTransferLog();
        EXPECT_TRUE(press(path)) << path;
        runUntilIdle();
        const Texts texts = setupTexts();
        orvo_test::advanceBy(40ms);
        return texts;
    }

    // The unlocked Startup page, as the user opens it.
    void unlockStartupPage()
    {
        tap(std::string(kTab) + "barButtons/btnStartup");
        tap(std::string(kInfo) + "btnLock");
        ASSERT_EQ(tab().getPage(), ChannelSetupTab::PageStartup);
        ASSERT_FALSE(tab().isLocked());
    }

    orvo_test::ScopedVirtualTime m_time;
};

// ---- A day of idling ---------------------------------------------------------------------------

// Runs `span` of simulated time with the window shown on a revision-2 interface: every master tick
// arrives, every poll reads back and writes nothing, and after the warm-up neither memory nor
// anything the program keeps grows; after shut-down nothing is left.
class IdlingTest : public ReliabilityTest {
protected:
    void runDay(std::chrono::minutes span)
    {
        KessaSettings flash{};
        flash[1].inputMode = 1;
        flash[2].directThru = true;
        flash[3].multicoreCable = true;
        m_bus->plug(makeKessa(2, flash));
        runUntilIdle();
        // The first start sets up what lives as long as the process (the display's event source,
        // the application object's observers); what one start and shut-down leave is counted after.
        void* pool = objc_autoreleasePoolPush();
        const bool started = start();
        stop();
        objc_autoreleasePoolPop(pool);
        runUntilIdle();
        if (!started)
            return;
        const Leftovers before = Leftovers::now(*m_bus);
        // What the run autoreleases goes with this pool, before the check after shut-down.
        pool = objc_autoreleasePoolPush();
        ASSERT_TRUE(start());
        ASSERT_TRUE(shown() && shown()->isVisible());

        TickCounter ticks;
        const std::chrono::minutes warmUp = std::min<std::chrono::minutes>(60min, span / 4);
        const std::chrono::minutes step = warmUp >= 60min ? 10min : warmUp / 3;
        long readBackCount = 0;
        long rssAfterWarmUp = 0, rssMax = 0;
        Leftovers running;
        const auto startedAt = std::chrono::steady_clock::now();
        std::chrono::minutes done{0};
        for (; done < span; done += step) {
            m_bus->clearTransferLog();
            orvo_test::advanceBy(step);
            readBackCount += readBacks(setupTexts());
            EXPECT_EQ(cp_test::writesOf(setupTexts()), Texts{}) << "at " << done.count() << " min";
            m_bus->clearTransferLog();
            if (done + step == warmUp) {
                rssAfterWarmUp = residentKiB();
                running = Leftovers::now(*m_bus);
            } else if (done + step > warmUp) {
                rssMax = std::max(rssMax, residentKiB());
                EXPECT_EQ(Leftovers::now(*m_bus), running) << "at " << (done + step).count() << " min";
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
        EXPECT_NEAR(ticks.m_ticks, static_cast<long>(std::chrono::milliseconds(done) / 40ms), 1);
        EXPECT_NEAR(readBackCount, static_cast<long>(std::chrono::milliseconds(done) / 800ms), 2);
        EXPECT_EQ(shownSwitches(2), switchesFor(flash, 2));
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        // A little slack for the allocator's pages; a leak of a few bytes per poll would be megabytes.
        // Under AddressSanitizer freed memory waits in quarantine, so there LeakSanitizer checks.
        if (!kFreedMemoryHeldBack) {
            EXPECT_LE(rssMax - rssAfterWarmUp, 1024) << "KiB";
        }
        std::cout << "[ figures  ] " << done.count() / 60.0 << " simulated hours, " << ticks.m_ticks
                  << " master ticks, " << readBackCount << " read-backs, resident " << rssAfterWarmUp
                  << " KiB after warm-up, at most " << rssMax << " KiB after, " << seconds << " s\n";

        stop();
        objc_autoreleasePoolPop(pool);
        runUntilIdle();
        EXPECT_EQ(Leftovers::now(*m_bus), before) << "after shut-down";
    }
};

// A shorter day for every run; the whole day under the long label. Sanitizer builds take a fifth
// of each (they run several times slower).
TEST_F(IdlingTest, IdlesWithTheWindowShown)
{
    runDay(kSanitized ? 12min : 60min);
}

TEST_F(IdlingTest, LongIdlesADayWithTheWindowShown)
{
    if (!std::getenv("ORVO_LONG_TESTS"))
        GTEST_SKIP() << "a long run: set ORVO_LONG_TESTS";
    runDay(kSanitized ? 288min : 24h);
}

// ---- Faults during SAVE and the user's changes ----------------------------------------------------

class FaultTest : public ReliabilityTest {
protected:
    // A revision-2 interface with something in each channel, the application started on it.
    bool startOnKessa()
    {
        KessaSettings flash{};
        flash[0].inputMode = 1;
        flash[1].directThru = true;
        flash[3].multicoreCable = true;
        m_kessa = makeKessa(2, flash);
        m_kessaId = m_bus->plug(m_kessa);
        runUntilIdle();
        return start();
    }
    // One poll's time; answers its transfers.
    Texts poll()
    {
        m_bus->clearTransferLog();
        orvo_test::advanceBy(800ms);
        return setupTexts();
    }

    std::shared_ptr<dax2_test::SimKessa> m_kessa;
};

// SAVE on the unlocked Startup page meets a fault: the interface unplugged while the store runs, a
// stalled store, a store that times out. The user is told, the flash keeps what it had, nothing
// but the store is written, and after the next read-back the panel shows the interface as it is.
TEST_F(FaultTest, FaultsDuringSave)
{
    enum class Fault { Unplug, Stall, Timeout };
    for (Fault fault : {Fault::Unplug, Fault::Stall, Fault::Timeout}) {
        SCOPED_TRACE(int(fault));
        if (!startOnKessa())
            return;
        unlockStartupPage();
        EXPECT_EQ(tap(channelPath('C', "swDirectThru")), Texts{W(0x01, 1, 0x0107)});
        const KessaSettings flash = m_kessa->flash();

        switch (fault) {
        case Fault::Unplug:
            m_bus->injectFault(m_kessaId, dax2_test::SimFault::unplugDuringTransfer());
            break;
        case Fault::Stall:
            m_bus->injectFault(m_kessaId, dax2_test::SimFault::stall());
            break;
        case Fault::Timeout:
            m_bus->setLatency(m_kessaId, dax2_test::SimBus::kNeverAnswers);
            break;
        }
        EXPECT_EQ(tap(std::string(kInfo) + "btnSaveSettings"), Texts{W(0x10, 0, 0)});
        m_bus->setLatency(m_kessaId, 0ms);
        EXPECT_EQ(m_kessa->flash(), flash);
        if (fault == Fault::Unplug) {
            EXPECT_EQ(message(), textOf(InfoBar::MsgInterfaceNotFound));
            EXPECT_EQ(poll(), Texts{});
            // Back on the bus: it starts from its flash, and the panel shows that on the Current page.
            m_kessaId = m_bus->plug(m_kessa);
            runUntilIdle();
        } else {
            EXPECT_EQ(message(), textOf(InfoBar::MsgSaveFailed));
            EXPECT_EQ(tab().getPage(), ChannelSetupTab::PageStartup);
            EXPECT_FALSE(tab().isLocked());
            // The user gives up: CANCEL relocks and returns to the Current page.
            EXPECT_EQ(writesOf(tap(std::string(kInfo) + "btnDiscardSettings")), Texts{});
        }
        const Texts afterwards = poll();
        EXPECT_EQ(afterwards, readBack(0, 2));
        EXPECT_EQ(tab().getPage(), ChannelSetupTab::PageCurrent);
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
        EXPECT_EQ(shownSwitches(2), switchesFor(m_kessa->settings(0), 2));
        EXPECT_EQ(m_kessa->flash(), flash);
        TearDown();
        SetUp();
    }
}

// A change that fails once, on the Current page and on the unlocked Startup page: the user is
// told, the switch shows what the interface holds at once and after the next read-backs, and
// nothing is written but the user's attempt.
TEST_F(FaultTest, AChangeThatFailsOnce)
{
    struct Case {
        ChannelSetupTab::ePage page;
        dax2_test::SimFault fault;
        char channel;
        const char* sw;
        unsigned request, value;
    };
    const Case cases[] = {
        {ChannelSetupTab::PageCurrent, dax2_test::SimFault::stall(), 'B', "swDirectThru", 0x01, 0},
        {ChannelSetupTab::PageCurrent, dax2_test::SimFault::failTransfer(kIOReturnTimeout), 'A', "swLine",
         0x02, 0},
        {ChannelSetupTab::PageStartup, dax2_test::SimFault::stall(), 'D', "swMulticoreCable", 0x03, 0},
        {ChannelSetupTab::PageStartup, dax2_test::SimFault::failTransfer(kIOReturnError), 'A', "swLine", 0x02,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.channel) + " " + c.sw + (c.page ? " start-up" : " current"));
        if (!startOnKessa())
            return;
        if (c.page == ChannelSetupTab::PageStartup)
            unlockStartupPage();
        const KessaSettings live = m_kessa->settings(0), startup = m_kessa->settings(1);
        const std::string before = shownSwitches(2);

        m_bus->injectFault(m_kessaId, c.fault);
        const unsigned channel = 3 + 2 * (c.channel - 'A'), index = c.page << 8 | channel;
        // The failed write, then the channel read at once to show what the interface holds.
        Texts failed{W(c.request, c.value, index)};
        failed += channelReads(c.page, channel, 2);
        EXPECT_EQ(tap(channelPath(c.channel, c.sw)), failed);
        EXPECT_EQ(shownSwitches(2), before);
        EXPECT_EQ(message(), textOf(InfoBar::MsgChangeFailed));
        Texts later = poll();
        later += poll();
        EXPECT_EQ(writesOf(later), Texts{});
        EXPECT_EQ(shownSwitches(2), before);
        EXPECT_EQ(m_kessa->settings(0), live);
        EXPECT_EQ(m_kessa->settings(1), startup);
        // The same change made again reaches the interface.
        EXPECT_EQ(tap(channelPath(c.channel, c.sw)), Texts{W(c.request, c.value, index)});
        EXPECT_NE(m_kessa->settings(c.page), c.page ? startup : live);
        TearDown();
        SetUp();
    }
}

// ---- A hot-plug storm ----------------------------------------------------------------------------

// The seed of the storm: ORVO_STORM_SEED, or a new one each run (printed, so a failure can be
// repeated).
unsigned stormSeed()
{
    if (const char* seed = std::getenv("ORVO_STORM_SEED"))
        return static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
    return std::random_device{}();
}

class HotPlugStormTest : public ReliabilityTest {
protected:
    // Plugs an interface of `revision` with `flash`, lets it arrive and waits for a poll; then the
    // panel must show its live settings on the Current page.
    void expectShowsFreshInterface(uint8_t revision, const KessaSettings& flash, const std::string& when)
    {
        auto kessa = makeKessa(revision, flash);
        const dax2_test::DeviceId id = m_bus->plug(kessa);
        runUntilIdle();
        orvo_test::advanceBy(850ms);
        EXPECT_EQ(tab().getPage(), ChannelSetupTab::PageCurrent) << when;
        EXPECT_FALSE(tab().isLocked()) << when;
        EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint)) << when;
        EXPECT_EQ(shownSwitches(revision), switchesFor(kessa->settings(0), revision)) << when;
        EXPECT_EQ(kessa->settings(0), flash) << when << ": only the read values were written back";
        m_bus->unplug(id);
        runUntilIdle();
        m_bus->clearTransferLog();
    }

    // `cycles` plug cycles of interfaces of both revisions at random moments: before their arrival
    // has run, in the middle of a read-back, of a click, of SAVE, with the Startup page open or a
    // menu being opened. At each tenth and at the end the panel shows exactly the interface
    // plugged in, and neither memory nor what the program keeps grows.
    void storm(int cycles);
};

void HotPlugStormTest::storm(int cycles)
{
    const unsigned seed = stormSeed();
    std::cout << "[ seed     ] " << seed << " (ORVO_STORM_SEED=" << seed << " repeats the storm)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto chance = [&rng](unsigned percent) { return rng() % 100 < percent; };
    auto randomFlash = [&rng] {
        KessaSettings flash{};
        for (auto& channel : flash) {
            channel.directThru = rng() % 2;
            channel.inputMode = rng() % 2;
            channel.multicoreCable = rng() % 2;
        }
        return flash;
    };
    if (!start())
        return;
    ASSERT_TRUE(shown() && shown()->isVisible());

    const std::vector<std::string> switches = {"swDirectThru", "swPhono", "swLine", "swMulticoreCable"};
    const std::vector<std::string> buttons = {
        std::string(kTab) + "barButtons/btnStartup",
        std::string(kTab) + "barButtons/btnCurrent",
        std::string(kInfo) + "btnLock",
        std::string(kInfo) + "btnSaveSettings",
        std::string(kInfo) + "btnDiscardSettings",
    };
    long rssEarly = 0;
    Leftovers early;
    int unplugsInTransfers = 0;
    long writes = 0, stores = 0;
    const auto startedAt = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const uint8_t revision = 1 + rng() % 2;
        auto kessa = makeKessa(revision, randomFlash());
        const dax2_test::DeviceId id = m_bus->plug(kessa);
        if (chance(80))
            runUntilIdle(); // else the arrival is still queued when the user acts and it goes
        bool unplugQueued = false;
        for (unsigned action = rng() % 6; action > 0; --action) {
            switch (rng() % 8) {
            case 0: // a moment relative to the polls
                orvo_test::advanceBy(std::chrono::milliseconds(rng() % 1700));
                break;
            case 1:
                press(channelPath(char('A' + rng() % 4), switches[rng() % switches.size()]));
                break;
            case 2:
                press(buttons[rng() % buttons.size()]);
                break;
            case 3: // the Startup page unlocked, a change, SAVE
                for (const std::string& step :
                     {buttons[0], buttons[2], channelPath('A', "swDirectThru"), buttons[3]}) {
                    press(step);
                    orvo_test::advanceBy(std::chrono::milliseconds(40 * (1 + rng() % 3)));
                }
                break;
            case 4:
                if (chance(50))
                    display().openMenu(orvo::platform::display::MenuOwner::StatusItem);
                else
                    display().openMenu(orvo::platform::display::MenuOwner::MainMenu, {1});
                break;
            case 5: // the next transfer, whichever it is, meets the unplug
                if (!unplugQueued) {
                    m_bus->injectFault(id, dax2_test::SimFault::unplugDuringTransfer());
                    unplugQueued = true;
                }
                break;
            default: // a master tick: the window lays out what changed
                orvo_test::advanceBy(40ms);
                break;
            }
            if (chance(70))
                runUntilIdle();
        }
        const auto plugged = m_bus->pluggedDevices();
        if (std::find(plugged.begin(), plugged.end(), id) == plugged.end())
            ++unplugsInTransfers;
        else
            m_bus->unplug(id);
        if (chance(70))
            runUntilIdle();
        for (const std::string& write : writesOf(setupTexts())) {
            ++writes;
            stores += write == W(0x10, 0, 0);
        }
        m_bus->clearTransferLog();

        if ((cycle + 1) % (cycles / 10) == 0) {
            runUntilIdle();
            expectShowsFreshInterface(1 + rng() % 2, randomFlash(),
                                      "after cycle " + std::to_string(cycle + 1));
            if (HasFailure())
                break;
            if (cycle + 1 == cycles / 10) {
                rssEarly = residentKiB();
                early = Leftovers::now(*m_bus);
            } else {
                EXPECT_EQ(Leftovers::now(*m_bus), early) << "after cycle " << cycle + 1;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    const long rssLate = residentKiB();
    if (!kFreedMemoryHeldBack) {
        EXPECT_LE(rssLate - rssEarly, 2048) << "KiB";
    }
    std::cout << "[ figures  ] " << cycles << " plug cycles (" << unplugsInTransfers
              << " unplugged in a transfer), " << writes << " writes, " << stores
              << " of them SAVE, resident " << rssEarly << " KiB after a tenth, " << rssLate
              << " KiB at the end, " << seconds << " s\n";

    // The last one stays.
    const uint8_t revision = 1 + rng() % 2;
    const KessaSettings flash = randomFlash();
    auto kessa = makeKessa(revision, flash);
    m_bus->plug(kessa);
    runUntilIdle();
    orvo_test::advanceBy(850ms);
    EXPECT_EQ(shownSwitches(revision), switchesFor(kessa->settings(0), revision));
    EXPECT_EQ(kessa->settings(0), flash);
    EXPECT_EQ(message(), textOf(InfoBar::MsgCurrentPageHint));
}

// A storm in every run; the 10 000 cycles under the long label. Sanitizer builds run a quarter
// of each (they run several times slower).
TEST_F(HotPlugStormTest, PlugsAndUnplugsAroundTheUsersWork)
{
    storm(kSanitized ? 500 : 2000);
}

TEST_F(HotPlugStormTest, LongTenThousandPlugsAroundTheUsersWork)
{
    if (!std::getenv("ORVO_LONG_TESTS"))
        GTEST_SKIP() << "a long run: set ORVO_LONG_TESTS";
    storm(kSanitized ? 2500 : 10000);
}

} // namespace
