// The application's shell as a user meets it: the real module and application object started by
// the application delegate on the headless display, driven through the menu bar, the status-bar
// menu, activation and termination requests. Each test has its own home, preferences and state
// folders, so each starts as a first start. It needs the bundle (the manuals, the status image and
// the login item's target), so it runs in the bundled copy of the tests.
#include "RunningApp.h"

#include "Commands.h"
#include "ControlPanelMenus.h"
#include "OrvoCocoaAppDelegate.h"
#include "StartupManager.h"

#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreServices/LSSharedFileList.h>
#include <OrvoPlatform/RunningApplications.h>
#include <OrvoPlatform/URLOpener.h>
#include <OrvoTesting/OtherRunningCopy.h>
#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/TemporaryFolderTest.h>
#include <OrvoTesting/ThreadStartFailure.h>
#include <Vela/Label.h>
#include <objc/message.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using orvo::platform::display::MenuItemModel;
using orvo::platform::display::MenuOwner;
using orvo::platform::display::MenuPath;

constexpr const char* kShowTitle = "Show Control Panel";
constexpr const char* kHideTitle = "Hide Control Panel";

class ControlPanelShellTest : public cp_test::RunningApp {
protected:
    void SetUp() override
    {
        RunningApp::SetUp();
        std::string pattern = (fs::temp_directory_path() / "orvo-shell-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = fs::canonical(pattern);
        // The base of the running copies' locks is the fixture's, one for the process.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            fs::create_directories(m_root / name);
            m_env.set(name, (m_root / name).c_str());
        }
        NSApplication* app = NSApplication::sharedApplication();
        msg<void>(app, sel("setMainMenu:"), static_cast<id>(nullptr));
        m_delegate = OrvoCocoaAppDelegate::alloc()->init();
        display().reset();
        // As a new process: not active, so that the launch's activation is the first.
        app->hide(nil);
        app->unhide(nil);
        runUntilIdle();
    }
    void TearDown() override
    {
        terminate();
        NSApplication::sharedApplication()->setDelegate(nil);
        objc_release(m_delegate);
        for (const fs::path& file : m_addedFiles)
            fs::remove(file);
        RunningApp::TearDown();
        m_env.restore();
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Launches as the process entry does and expects the application to run with its window. False,
    // with a failure added, outside a bundle or when either is missing: the caller returns.
    bool launch()
    {
        if (!launchAsTheEntryDoes())
            return false;
        EXPECT_TRUE(m_delegate->isInitialized()) << "the application did not initialise";
        EXPECT_TRUE(!m_delegate->isInitialized() || window()) << "the application has no window";
        return m_delegate->isInitialized() && window();
    }
    // The delegate starts the module while launching, whatever comes of it (a refused start is
    // checked by its test). False, with a failure added, outside a bundle.
    bool launchAsTheEntryDoes()
    {
        m_module = std::make_unique<ControlPanelAppModule>();
        if (!moduleInABundle())
            return false;
        msg<void>(m_delegate, sel("applicationWillFinishLaunching:"), static_cast<id>(nullptr));
        if (m_delegate->isInitialized())
            msg<void>(m_delegate, sel("applicationDidFinishLaunching:"), static_cast<id>(nullptr));
        runUntilIdle();
        return true;
    }
    // Ends as the system's termination does, when the application still runs.
    void terminate()
    {
        if (m_delegate->isInitialized())
            NSApplication::sharedApplication()->terminate(nil);
        runUntilIdle();
    }
    // Terminates and launches again, as a new process would find the preferences.
    bool relaunch()
    {
        terminate();
        m_module.reset();
        return launch();
    }

    // --- Menus, as a user opens them and chooses from them
    // The path of the item with these titles (one per level); a failure when there is none.
    MenuPath pathOf(MenuOwner owner, const std::vector<std::string>& titles) const
    {
        const MenuPath path = display().findMenuItem(owner, titles);
        EXPECT_FALSE(path.empty()) << "no menu item " << titles.back();
        return path;
    }
    // Opens the menu that holds the item (the framework updates it) and answers the item as shown.
    MenuItemModel openItem(MenuOwner owner, const std::vector<std::string>& titles)
    {
        MenuPath path = pathOf(owner, titles);
        if (path.empty())
            return {};
        display().openMenu(owner, MenuPath(path.begin(), path.end() - 1));
        runUntilIdle();
        path = pathOf(owner, titles);
        const MenuItemModel* item = path.empty() ? nullptr : display().menuItem(owner, path);
        return item ? *item : MenuItemModel{};
    }
    bool checked(const std::vector<std::string>& titles)
    {
        return openItem(MenuOwner::MainMenu, titles).checked;
    }
    void choose(MenuOwner owner, const std::vector<std::string>& titles)
    {
        openItem(owner, titles);
        const MenuPath path = pathOf(owner, titles);
        if (path.empty())
            return;
        display().chooseMenuItem(owner, path);
        runUntilIdle();
    }
    void choose(const std::vector<std::string>& titles) { choose(MenuOwner::MainMenu, titles); }
    // The status-bar menu's first item once the menu has opened (it is rebuilt as it opens).
    std::string trayFirstTitle()
    {
        display().openMenu(MenuOwner::StatusItem);
        runUntilIdle();
        const MenuItemModel* first = display().menuItem(MenuOwner::StatusItem, {0});
        return first ? first->title : std::string();
    }
    // The application menu's item whose title starts with `prefix` ("Hide " for Hide <name>).
    std::string applicationMenuItem(const std::string& prefix) const
    {
        const MenuItemModel* menu = display().menuItem(MenuOwner::MainMenu, {0});
        if (menu)
            for (const MenuItemModel& item : menu->submenu)
                if (item.title.rfind(prefix, 0) == 0 && item.title != "Hide Others")
                    return item.title;
        ADD_FAILURE() << "no application menu item " << prefix;
        return {};
    }
    std::string applicationTitle() const
    {
        const MenuItemModel* menu = display().menuItem(MenuOwner::MainMenu, {0});
        return menu ? menu->title : std::string();
    }

    // The launcher asks the running copy to come forward (a second launch, the task list).
    void requestActivation()
    {
        display().post(orvo::platform::display::ActivationRequestEvent{});
        runUntilIdle();
    }
    bool windowShown() const { return shown() && shown()->isVisible(); }
    bool tooltipsOn() const { return window()->controlPanel()->helpManager().m_bShowToolTips; }

    std::vector<fs::path> autostartEntries() const
    {
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::directory_iterator it(m_root / "XDG_CONFIG_HOME" / "autostart", error), end;
             !error && it != end; it.increment(error))
            files.push_back(it->path());
        return files;
    }

    // A file added to the bundle's folder for this test only.
    void addBesideBundle(const fs::path& relative, const std::string& text)
    {
        const fs::path file = fs::path(CONTROLPANEL_TEST_BUNDLE).parent_path() / relative;
        ASSERT_FALSE(fs::exists(file)) << file;
        orvo_test::writeText(file, text);
        m_addedFiles.push_back(file);
    }

    fs::path m_root;
    orvo_test::ScopedEnv m_env;
    OrvoCocoaAppDelegate* m_delegate = nullptr;
    std::vector<fs::path> m_addedFiles;
};

const std::vector<std::string> kAutostart{"File", "Enable auto start on login"};
const std::vector<std::string> kStartHidden{"File", "Hide Window on Startup"};
const std::vector<std::string> kTooltips{"View", "Show Tooltips"};

TEST_F(ControlPanelShellTest, FirstStartShowsTheWindowWithTheDefaults)
{
    if (!launch())
        return;
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(window()->m_bVisible);
    EXPECT_TRUE(tooltipsOn());
    EXPECT_FALSE(checked(kAutostart));
    EXPECT_FALSE(checked(kStartHidden));
    EXPECT_TRUE(checked(kTooltips));
    EXPECT_TRUE(autostartEntries().empty());
    ASSERT_NE(display().statusItem(), nullptr);
    EXPECT_EQ(display().statusItem()->toolTip, "Orvo Kessa Control Panel");
}

TEST_F(ControlPanelShellTest, AutostartItemWritesAndRemovesOneLoginEntry)
{
    if (!launch())
        return;
    choose(kAutostart);
    const std::vector<fs::path> entries = autostartEntries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string entry = orvo_test::readText(entries[0]);
    EXPECT_NE(entry.find(std::string(" ") + kOrvoLaunchHiddenArgument + "\n"), std::string::npos) << entry;
    EXPECT_TRUE(checked(kAutostart));

    choose(kAutostart);
    EXPECT_TRUE(autostartEntries().empty());
    EXPECT_FALSE(checked(kAutostart));
}

// The lines of a desktop entry that set `key`.
std::vector<std::string> linesOf(const std::string& entry, const std::string& key)
{
    std::vector<std::string> lines;
    std::istringstream in(entry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            lines.push_back(line);
    return lines;
}

// What desktop-file-validate says of the file (nothing for a valid entry), and its status.
std::pair<std::string, int> validate(const fs::path& file)
{
    FILE* pipe = popen(("desktop-file-validate '" + file.string() + "' 2>&1").c_str(), "r");
    if (!pipe)
        return {"cannot run desktop-file-validate", -1};
    std::string said;
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
    return {said, pclose(pipe)};
}

// The login item's entry names the program as the installed desktop entry does, and is valid.
TEST_F(ControlPanelShellTest, TheLoginItemsEntryIsNamedAsTheInstalledOne)
{
    if (!launch())
        return;
    ASSERT_EQ(std::system("command -v desktop-file-validate >/dev/null"), 0)
        << "desktop-file-validate is missing (desktop-file-utils: scripts/install-deps.sh --test)";
    choose(kAutostart);
    ASSERT_EQ(autostartEntries().size(), 1u);
    const std::string entry = orvo_test::readText(autostartEntries()[0]);
    const std::string installed = orvo_test::readText(CONTROLPANEL_ENTRY_TEMPLATE);
    for (const char* key : {"Name", "Icon", "Comment"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(linesOf(installed, key).size(), 1u);
        EXPECT_EQ(linesOf(entry, key), linesOf(installed, key)) << entry;
    }
    EXPECT_EQ(validate(autostartEntries()[0]), std::make_pair(std::string(), 0)) << entry;
}

// An entry written before the entry had the program's name (the command's name, no icon) is ours
// still: it is recognised by what it starts.
TEST_F(ControlPanelShellTest, AnEntryOfTheOldNameIsOurs)
{
    if (!launch())
        return;
    choose(kAutostart);
    ASSERT_EQ(autostartEntries().size(), 1u);
    const fs::path file = autostartEntries()[0];
    const std::vector<std::string> exec = linesOf(orvo_test::readText(file), "Exec");
    ASSERT_EQ(exec.size(), 1u);
    orvo_test::writeText(file, "[Desktop Entry]\nType=Application\nName=kessa-control-panel\n" + exec[0] +
                                   "\nTerminal=false\n");
    EXPECT_TRUE(checked(kAutostart));
    choose(kAutostart);
    EXPECT_TRUE(autostartEntries().empty());
    EXPECT_FALSE(checked(kAutostart));
}

// Our entry padded with a comment to sizes around the 1 MiB that login items read: one larger is
// none of ours, and neither choosing the item on nor off removes or rewrites it.
TEST_F(ControlPanelShellTest, AnAutostartEntryOverTheSizeLimitIsNotOurs)
{
    if (!launch())
        return;
    choose(kAutostart);
    ASSERT_EQ(autostartEntries().size(), 1u);
    const fs::path file = autostartEntries()[0];
    const std::string ours = orvo_test::readText(file);
    constexpr size_t kLimit = 1 << 20;
    const struct {
        size_t size;
        bool checked;
    } cases[] = {{kLimit - 1, true}, {kLimit, true}, {kLimit + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string padded = ours + "#" + std::string(c.size - ours.size() - 2, 'x') + "\n";
        orvo_test::writeText(file, padded);
        EXPECT_EQ(checked(kAutostart), c.checked);
        if (c.checked)
            continue;
        choose(kAutostart);
        EXPECT_EQ(autostartEntries().size(), 2u) << "a new entry beside the large one";
        EXPECT_TRUE(checked(kAutostart));
        choose(kAutostart);
        EXPECT_FALSE(checked(kAutostart));
        EXPECT_EQ(autostartEntries(), std::vector<fs::path>{file});
        EXPECT_TRUE(orvo_test::readText(file) == padded) << "the large entry is left as it was";
    }
}

TEST_F(ControlPanelShellTest, StartHiddenAndTooltipsPersistIntoTheNextStart)
{
    if (!launch())
        return;
    choose(kStartHidden);
    choose(kTooltips);
    EXPECT_FALSE(tooltipsOn()) << "the switch follows at once";
    EXPECT_TRUE(windowShown()) << "the window stays until the next start";

    ASSERT_TRUE(relaunch());
    EXPECT_FALSE(windowShown());
    EXPECT_FALSE(window()->m_bVisible);
    EXPECT_FALSE(tooltipsOn());
    EXPECT_TRUE(checked(kStartHidden));
    EXPECT_FALSE(checked(kTooltips));
    EXPECT_EQ(trayFirstTitle(), kShowTitle);

    choose(kStartHidden);
    choose(kTooltips);
    ASSERT_TRUE(relaunch());
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(tooltipsOn());
}

TEST_F(ControlPanelShellTest, MenuTitlesAndTheWebPages)
{
    if (!launch())
        return;
    const std::function<void(const std::vector<MenuItemModel>&)> noMnemonics = [&](const auto& items) {
        for (const MenuItemModel& item : items) {
            EXPECT_EQ(item.title.find('&'), std::string::npos) << item.title;
            noMnemonics(item.submenu);
        }
    };
    noMnemonics(display().mainMenu().items);
    EXPECT_FALSE(applicationMenuItem("About ").empty());

    choose({"Help", "Visit Kessa on the web"});
    choose({"Help", "Visit the Knowledge Base"});
    EXPECT_EQ(display().openedURLs(),
              (std::vector<std::string>{"http://" ORVO_MAKER_WEB_HOST "/pelluminfo",
                                        "http://" ORVO_MAKER_WEB_HOST "/knowledge/"}));
}

TEST_F(ControlPanelShellTest, OpeningAMenuDropsOverlaysUnlessTheAboutScreenShows)
{
    if (!launch())
        return;
    window()->addOverlayWidget(std::make_shared<Orvo::Vela::Label>());
    openItem(MenuOwner::MainMenu, kTooltips);
    EXPECT_TRUE(window()->getOverlays().empty());

    choose({applicationTitle(), applicationMenuItem("About ")});
    ASSERT_TRUE(window()->controlPanel()->isOverlayActive());
    window()->addOverlayWidget(std::make_shared<Orvo::Vela::Label>());
    openItem(MenuOwner::MainMenu, kTooltips);
    EXPECT_EQ(window()->getOverlays().size(), 1u) << "removed while the about screen shows";
}

TEST_F(ControlPanelShellTest, ManualsBesideTheBundleOpenTheirFiles)
{
    if (!launch())
        return;
    terminate();
    m_module.reset();
    addBesideBundle("Documentation/Quick Start.pdf", "%PDF-1.4\n");
    // Hidden files are no manuals: another system's companion file, and one named like a manual.
    addBesideBundle("Documentation/._Kessa Control Panel.pdf", "%PDF-1.4\n");
    addBesideBundle("Documentation/._x.pdf", "%PDF-1.4\n");
    ASSERT_TRUE(launch());
    const MenuItemModel open = openItem(MenuOwner::MainMenu, {"Help", "Open Manual"});
    std::vector<std::string> titles;
    for (const MenuItemModel& item : open.submenu)
        titles.push_back(item.title);
    ASSERT_EQ(titles, (std::vector<std::string>{"Kessa Control Panel.pdf", "Quick Start.pdf"}));

    choose({"Help", "Open Manual", "Quick Start.pdf"});
    choose({"Help", "Open Manual", "Kessa Control Panel.pdf"});
    ASSERT_EQ(display().openedURLs().size(), 2u);
    const fs::path documentation = fs::path(CONTROLPANEL_TEST_BUNDLE).parent_path() / "Documentation";
    EXPECT_EQ(display().openedURLs()[0], "file://" + (documentation / "Quick%20Start.pdf").string());
    EXPECT_EQ(display().openedURLs()[1],
              "file://" + (documentation / "Kessa%20Control%20Panel.pdf").string());
}

// A page or manual that cannot be opened is said in one line with its true cause: no program to
// open it, or no thread to wait for one (where the program is there).
TEST_F(ControlPanelShellTest, APageOrManualThatCannotBeOpenedIsSaidWithItsCause)
{
    if (!launch())
        return;
    const std::string page = "http://" ORVO_MAKER_WEB_HOST "/pelluminfo";
    const std::string manual = "file://" +
                               (fs::path(CONTROLPANEL_TEST_BUNDLE).parent_path() / "Documentation").string() +
                               "/Kessa%20Control%20Panel.pdf";
    struct Case {
        const char* what;
        const char* program;
        bool threads;
        std::string cause;
    } cases[] = {
        {"no program", "orvo-no-such-opener", true, "no orvo-no-such-opener was found"},
        {"no thread", "true", false,
         "no thread could start to wait for true (Resource temporarily unavailable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<orvo::platform::services::URLOpener> previous =
            orvo::platform::services::installURLOpener(
                std::make_unique<orvo::platform::services::SpawningURLOpener>(c.program));
        testing::internal::CaptureStderr();
        {
            std::optional<orvo_test::ScopedThreadStartFailure> noThreads;
            if (!c.threads)
                noThreads.emplace();
            choose({"Help", "Visit Kessa on the web"});
            choose({"Help", "Open Manual", "Kessa Control Panel.pdf"});
        }
        const std::string said = testing::internal::GetCapturedStderr();
        orvo::platform::services::installURLOpener(std::move(previous));
        EXPECT_EQ(said, "Open: " + page + " could not be opened: " + c.cause + "\nOpen: " + manual +
                            " could not be opened: " + c.cause + "\n");
        EXPECT_TRUE(display().openedURLs().empty());
    }
}

TEST_F(ControlPanelShellTest, ShowAndHideActOnlyWhenTheyChangeSomething)
{
    if (!launch())
        return;
    Orvo::Mirra::Application* app = Orvo::Mirra::Application::getApplication();
    const auto command = [&](int id) {
        Orvo::Mirra::CommandEventData data;
        data.commandId = id;
        app->sendEvent(Orvo::Mirra::kEventCommand, &data);
        runUntilIdle();
    };
    const auto activation = [&] {
        Orvo::Mirra::EventData none;
        app->sendEvent(Orvo::Mirra::kEventAppBecameActive, &none);
        runUntilIdle();
    };
    ASSERT_TRUE(windowShown());
    ASSERT_TRUE(Orvo::Mirra::Application::isApplicationActive());

    // Shown and in front: neither Show nor any activation asks the display for anything.
    int requests = shown()->requestCount();
    command(CmdShowWindow);
    activation();
    activation();
    EXPECT_EQ(shown()->requestCount(), requests);
    EXPECT_TRUE(windowShown());

    // Another application in front: Hide leaves the window as it is, and it comes back with the
    // application.
    NSApplication::sharedApplication()->hide(nil);
    runUntilIdle();
    ASSERT_FALSE(Orvo::Mirra::Application::isApplicationActive());
    requests = shown()->requestCount();
    command(CmdHideWindow);
    EXPECT_TRUE(window()->m_bVisible);
    EXPECT_EQ(shown()->requestCount(), requests);
    requestActivation();
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(trayFirstTitle(), kHideTitle);
}

TEST_F(ControlPanelShellTest, TrayRebuildManualsAndActivationGoOnToTheFramework)
{
    if (!launch())
        return;
    ASSERT_FALSE(app()->helpDocuments().empty());
    Orvo::Mirra::Application* app = Orvo::Mirra::Application::getApplication();
    for (const int id : {static_cast<int>(CmdTrayAboutToShow), static_cast<int>(CmdOpenManual)}) {
        SCOPED_TRACE(id);
        Orvo::Mirra::CommandEventData data;
        data.commandId = id;
        EXPECT_FALSE(app->sendEvent(Orvo::Mirra::kEventCommand, &data)) << "the framework takes none";
    }
    EXPECT_EQ(display().openedURLs().size(), 1u) << "the manual was opened all the same";
    Orvo::Mirra::EventData none;
    EXPECT_FALSE(app->sendEvent(Orvo::Mirra::kEventAppBecameActive, &none));
    runUntilIdle();
}

TEST_F(ControlPanelShellTest, TrayFirstItemForEachStateOfWindowAndApplication)
{
    struct Case {
        const char* state;
        bool startHidden;
        std::function<void()> reach;
        bool visible, active;
        const char* title;
    };
    const Case cases[] = {
        {"shown and active", false, [] {}, true, true, kHideTitle},
        {"hidden from the application menu", false,
         [this] {
             choose({applicationTitle(), applicationMenuItem("Hide ")});
         },
         true, false, kShowTitle},
        {"closed", false,
         [this] {
             display().requestClose(shown()->id());
             runUntilIdle();
         },
         false, false, kShowTitle},
        // A hidden launch activates nothing, so the first activation after it is a user's.
        {"started hidden, then activated", true, [this] { requestActivation(); }, true, true, kHideTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        StartupManager::get().setStartMinimized(c.startHidden);
        terminate();
        m_module.reset();
        if (!launch())
            return;
        c.reach();
        ASSERT_EQ(window()->m_bVisible, c.visible);
        ASSERT_EQ(Orvo::Mirra::Application::isApplicationActive(), c.active);
        EXPECT_EQ(trayFirstTitle(), c.title);

        // Choosing it does what it says, and the menu then offers the opposite.
        choose(MenuOwner::StatusItem, {c.title});
        const bool showing = std::string(c.title) == kShowTitle;
        EXPECT_EQ(windowShown(), showing);
        EXPECT_EQ(window()->m_bVisible, showing);
        EXPECT_EQ(Orvo::Mirra::Application::isApplicationActive(), showing);
        EXPECT_EQ(trayFirstTitle(), showing ? kHideTitle : kShowTitle);
    }
}

TEST_F(ControlPanelShellTest, AWindowHiddenAtStartIsPlacedAndTheFirstSecondStartShowsIt)
{
    StartupManager::get().setStartMinimized(true);
    if (!launch())
        return;
    // Hidden, but with a platform window of its own for the desktop to keep where hidden windows go.
    EXPECT_NE(shown(), nullptr) << "a window hidden at start has no platform window";
    EXPECT_FALSE(windowShown());
    EXPECT_FALSE(Orvo::Mirra::Application::isApplicationActive());
    EXPECT_EQ(trayFirstTitle(), kShowTitle);

    // The launch activated nothing: the first second start is a user's and shows the window.
    requestActivation();
    EXPECT_TRUE(windowShown());
    EXPECT_TRUE(window()->m_bVisible);
    EXPECT_TRUE(Orvo::Mirra::Application::isApplicationActive());
    EXPECT_EQ(trayFirstTitle(), kHideTitle);

    // Away to another application and back, as every later start does.
    NSApplication::sharedApplication()->hide(nil);
    runUntilIdle();
    EXPECT_FALSE(windowShown());
    requestActivation();
    EXPECT_TRUE(windowShown());
}

TEST_F(ControlPanelShellTest, ALaunchFromTheLoginItemStartsHidden)
{
    OrvoHideApplicationOnceLaunched();
    if (!launch())
        return;
    EXPECT_FALSE(windowShown());
    EXPECT_FALSE(Orvo::Mirra::Application::isApplicationVisible());
    // The window manager focused the window while it was mapped for the launch, and says so only now.
    for (const bool focused : {true, false})
        display().focus(shown()->id(), focused);
    runUntilIdle();
    EXPECT_FALSE(Orvo::Mirra::Application::isApplicationActive());
    EXPECT_EQ(trayFirstTitle(), kShowTitle);
    choose(MenuOwner::StatusItem, {kShowTitle});
    EXPECT_TRUE(windowShown());
    EXPECT_EQ(trayFirstTitle(), kHideTitle);
}

TEST_F(ControlPanelShellTest, QuitHandshake)
{
    using Orvo::Mirra::Application;
    const auto shouldTerminate = [&] {
        return msg<NSApplicationTerminateReply>(m_delegate, sel("applicationShouldTerminate:"),
                                                static_cast<id>(NSApplication::sharedApplication()));
    };
    EXPECT_EQ(shouldTerminate(), NSTerminateNow) << "nothing started yet";

    struct Case {
        const char* how;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"the status-bar menu's Quit", [this] { choose(MenuOwner::StatusItem, {"Quit"}); }},
        {"the application menu's Quit",
         [this] {
             choose({applicationTitle(), applicationMenuItem("Quit ")});
         }},
        // Logout and the termination signals: the system asks first.
        {"the system", [] { NSApplication::sharedApplication()->terminate(nil); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        m_module.reset();
        if (!launch())
            return;
        c.ask();
        runUntilIdle();
        // Terminated once and completely: windows, then the facade and the application.
        EXPECT_FALSE(m_delegate->isInitialized());
        EXPECT_TRUE(display().windows().empty());
        EXPECT_EQ(ControlPanelApp::s_pDevice, nullptr);
        EXPECT_EQ(m_module->getApplication(), nullptr);
        EXPECT_EQ(shouldTerminate(), NSTerminateNow) << "after termination";
    }

    // Asked directly while running: the quit protocol runs and the answer is now; a second
    // request finds the quit flag set.
    m_module.reset();
    ASSERT_TRUE(launch());
    Application* app = Application::getApplication();
    ASSERT_FALSE(app->getQuitFlag());
    EXPECT_EQ(shouldTerminate(), NSTerminateNow);
    EXPECT_TRUE(app->getQuitFlag());
    EXPECT_EQ(app->getMainWindow(), nullptr);
    EXPECT_EQ(shouldTerminate(), NSTerminateNow);
}

TEST_F(ControlPanelShellTest, SecondCopyIsRefusedBeforeItMakesAnything)
{
    if (!launch())
        return;
    terminate();
    m_module.reset();
    ASSERT_TRUE(display().windows().empty());
    msg<void>(NSApplication::sharedApplication(), sel("setMainMenu:"), static_cast<id>(nullptr));
    runUntilIdle();

    const fs::path locks = orvo::platform::appkit::runningApplicationsFolder();
    ASSERT_FALSE(locks.empty());
    orvo_test::OtherRunningCopy other(locks, "com.orvo.kessa.controlpanel");
    ASSERT_TRUE(other.running());
    ASSERT_TRUE(launchAsTheEntryDoes());
    EXPECT_FALSE(m_delegate->isInitialized());
    EXPECT_EQ(ControlPanelApp::s_pDevice, nullptr);
    EXPECT_TRUE(display().windows().empty());
    EXPECT_TRUE(display().mainMenu().items.empty());
    EXPECT_EQ(m_module->getApplication(), nullptr);
    EXPECT_TRUE(display().shownAlerts().empty());
}

TEST_F(ControlPanelShellTest, ArrivalWaitsWhileAMenuIsOpen)
{
    if (!launch())
        return;
    ASSERT_FALSE(ControlPanelApp::s_pDevice->isConnected());

    // An open menu runs the main loop in the event-tracking mode until it closes; the device
    // library hears of arrivals in the default mode only.
    display().openMenu(MenuOwner::MainMenu, pathOf(MenuOwner::MainMenu, {"File"}));
    dax2_test::SimKessaConfig config;
    config.vendorId = AudioClient::interfaceVendorId();
    config.productId = 0x1021;
    m_bus->plug(std::make_shared<dax2_test::SimKessa>(config));
    CFRunLoopRunInMode(_kCFRunLoopEventTrackingMode, 0, false);
    CFRunLoopRunInMode(_kCFRunLoopEventTrackingMode, 0, false);
    EXPECT_FALSE(ControlPanelApp::s_pDevice->isConnected()) << "handled inside the menu's run";

    runUntilIdle();
    EXPECT_TRUE(ControlPanelApp::s_pDevice->isConnected());
}

} // namespace
