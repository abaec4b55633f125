#pragma once
// The display back-end of a program without a screen, driven by tests (OrvoPlatform/DisplayBackend.h).
//
// Screens are a list a test sets (one 1920 by 1080 screen by default). Windows keep their frame,
// style mask, level, title and visibility; a titled window's frame is its content area plus a title
// bar of kTitleBarHeight points. Each window has a 32-bit back buffer of its content size, and the
// pixels of its last presents, which tests read. Menus and the status item are kept as the models
// they came as.
//
// Events: the test API hands events in through the sink the layer started the back-end with, as a
// window system would: at once (post) or when the clock reaches a time (postAfter, from a timer in
// the main loop's common modes), so a test scripts events that are delivered while a nested modal
// or tracking run is in progress.
//
// A modal alert runs the main loop in the modal-panel mode until it is answered: when that run has
// nothing left to do at the current time, the oldest scripted answer (a button chosen by tag or by
// title; one scripted from inside the run counts too) presses its button. Without one, on the real
// clock the default button is pressed at once (nobody can answer), and on a virtual clock the run
// goes on, the clock moving from timer to timer, for at most nestedRunLimit() of virtual time, so
// that a repeating timer cannot move time on for ever; then the default button is pressed. A run
// stopped from outside (a terminate: inside it) also presses the default button. Every alert is
// written to standard error, so that a failed assertion in a program without a display is still
// seen, and recorded for tests. The modifier keys are whatever a test set.
//
// A program without a screen has no browser either: while the headless display is started, the URLs
// that Launch Services is asked to open are recorded instead (openedURLs), and succeed unless a
// test made them fail.
// Main thread only, as every display back-end, except that post may be called from any thread.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessKeyboardLayouts.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvo::platform::headless {

class HeadlessWindow;
class URLOpenerStandIn;

class HeadlessDisplay final : public display::DisplayBackend {
public:
    // The height of a titled window's title bar, in points.
    static constexpr double kTitleBarHeight = 22;

    // An alert that was shown, with the tag it was answered with.
    struct ShownAlert {
        display::AlertModel alert;
        long answer = 0;
    };

    HeadlessDisplay();
    ~HeadlessDisplay() override;

    // The headless display that the layer has started (installDisplayBackend); a test that reaches
    // it without one is a fault of the test set-up (std::logic_error). The test main installs one.
    static HeadlessDisplay& current();

    const char* name() const override { return "headless"; }
    bool start(display::DisplayEventSink& events) override;
    void stop() override;
    std::vector<display::ScreenModel> screens() const override { return m_screens; }
    std::unique_ptr<display::WindowPeer> createWindow(display::WindowId id,
                                                      const display::WindowDescription& description) override;
    void setMainMenu(const display::MenuModel& menu) override { m_mainMenu = menu; }
    void setStatusItem(const display::StatusItemModel* item) override;
    long runModalAlert(const display::AlertModel& alert) override;
    unsigned long currentModifierFlags() const override { return m_modifierFlags; }
    display::FilePanelAnswer runModalFilePanel(const display::FilePanelModel& panel) override;
    void setCursor(const display::CursorModel& cursor) override { m_cursor = cursor; }
    void warpPointer(const display::Point& location) override { m_pointer = location; }
    const display::KeyboardLayoutModel* keyboardLayout() const override { return m_keyboardLayout; }
    double titleBarHeight() const override { return kTitleBarHeight; }
    bool controlAnswersForCommand() const override { return m_controlAnswersForCommand; }
    unsigned long runDrag(const display::DragModel& drag) override;

    // --- Test API
    // Screens: replacing them posts a screen change and reports a reconfiguration of the main
    // display (CGDisplayConfiguration.h): its begin, then a mode and desktop-shape change. Other
    // reconfigurations: OrvoPlatform/QuartzDisplays.h's postDisplayReconfiguration.
    static constexpr uint32_t kMainDisplayID = 1;
    void setScreens(std::vector<display::ScreenModel> screens);
    // The live windows, oldest first; a window by id (null when it is gone).
    std::vector<HeadlessWindow*> windows() const;
    HeadlessWindow* window(display::WindowId id) const;
    const display::MenuModel& mainMenu() const { return m_mainMenu; }
    const display::StatusItemModel* statusItem() const { return m_hasStatusItem ? &m_statusItem : nullptr; }

    // Hands `event` in through the sink now (any thread), or once the main loop's clock has moved
    // on by `delay` (main thread). Nothing happens before the back-end was started.
    void post(display::DisplayEvent event);
    void postAfter(std::chrono::nanoseconds delay, display::DisplayEvent event);

    void setModifierFlags(unsigned long flags) { m_modifierFlags = flags; }
    // The keyboard layout (the U.S. one unless set; null: none).
    void setKeyboardLayout(const display::KeyboardLayoutModel* layout) { m_keyboardLayout = layout; }
    // Whether Control stands in for Command in menu key equivalents, as on an X11 desktop (not unless set).
    void setControlAnswersForCommand(bool answers) { m_controlAnswersForCommand = answers; }

    // Input, posted now as a window system would hand it in. Points are in the window's content
    // area with the origin at its top left and y downward (converted to the back-end's bottom-up
    // coordinates here). A press or a release has the click count given, 1 when none is (the
    // headless display counts no clicks of its own: a test scripts double clicks).
    void mouse(display::WindowId window, display::MouseEvent::Type type, double x, double y, int button = 0,
               int clickCount = 0, unsigned long modifierFlags = 0);
    // A press and a release of the button with the click count.
    void click(display::WindowId window, double x, double y, int button = 0, int clickCount = 1,
               unsigned long modifierFlags = 0);
    void wheel(display::WindowId window, double x, double y, double deltaX, double deltaY,
               unsigned long modifierFlags = 0);
    // A key of the platform's virtual key codes, its characters typed by the keyboard layout: with
    // Control, letters type their control characters; the cursor and function keys type the
    // platform's function-key characters; a dead key types nothing (its accent is the character
    // without modifiers).
    void key(display::WindowId window, display::KeyEvent::Type type, uint16_t keyCode,
             unsigned long modifierFlags = 0, bool isRepeat = false);
    // A modifier key went down or up: `modifierFlags` are those held afterwards.
    void flagsChanged(display::WindowId window, uint16_t keyCode, unsigned long modifierFlags);
    void requestClose(display::WindowId window);
    void miniaturize(display::WindowId window, bool miniaturized = true);
    // The window gets the keyboard focus (the user clicked it, chose it in the task list), or
    // loses it.
    void focus(display::WindowId window, bool focused = true);
    // Queue the answer of a coming alert: the button with this tag, or with this title. An answer
    // that names no button of its alert presses the default button and says so on standard error.
    void answerNextAlertWithTag(long tag);
    void answerNextAlertWithTitle(std::string title);
    const std::vector<ShownAlert>& shownAlerts() const { return m_shownAlerts; }
    // The most virtual time an unanswered alert's run may take (one minute unless set).
    std::chrono::nanoseconds nestedRunLimit() const { return m_nestedRunLimit; }
    void setNestedRunLimit(std::chrono::nanoseconds limit) { m_nestedRunLimit = limit; }
    // Menus, as a user reaches them: opening one has AppKit update and validate it (menuItem then
    // reads the result), choosing an item sends its action. Both go through the event sink, so they
    // take effect when the main loop runs. findMenuItem gives the path of the items with these
    // titles, one per level ({} when there is none).
    void openMenu(display::MenuOwner owner, display::MenuPath path = {});
    void chooseMenuItem(display::MenuOwner owner, display::MenuPath path);
    const display::MenuItemModel* menuItem(display::MenuOwner owner, const display::MenuPath& path) const;
    display::MenuPath findMenuItem(display::MenuOwner owner, const std::vector<std::string>& titles) const;

    // File panels run the main loop in the modal-panel mode, as alerts do, until a scripted answer
    // is taken (the oldest); without one they are cancelled, as an unanswered alert takes its
    // default.
    struct ShownFilePanel {
        display::FilePanelModel panel;
        display::FilePanelAnswer answer;
    };
    void answerNextFilePanel(display::FilePanelAnswer answer)
    {
        m_filePanelAnswers.push_back(std::move(answer));
    }
    const std::vector<ShownFilePanel>& shownFilePanels() const { return m_shownFilePanels; }

    // The cursor last set and where the pointer was last moved to (screen points).
    const display::CursorModel& cursor() const { return m_cursor; }
    display::Point pointerLocation() const { return m_pointer; }

    // Drags the application starts (NSView's dragImage:...): each is recorded, and runs the oldest
    // queued script, which plays the user (dragOver, dropDrag, cancelDrag, running the main loop to
    // deliver them) and answers the NSDragOperation the drag ends with; without a script a drag
    // ends at once with none.
    struct ShownDrag {
        display::DragModel drag;
        unsigned long operation = 0;
    };
    void scriptNextDrag(std::function<unsigned long(const display::DragModel&)> script)
    {
        m_dragScripts.push_back(std::move(script));
    }
    const std::vector<ShownDrag>& shownDrags() const { return m_shownDrags; }
    // A drag over the application's windows, posted as a window system reports it to the drop
    // destination: the pointer at (x, y) of the window's content area (origin at its top left, y
    // downward) carrying the board `pasteboard` of a source that allows `sourceOperationMask`
    // (NSDragOperation bits). The first point over a window enters it (the window before is left),
    // the next ones move within it; dropDrag drops at the last point, cancelDrag gives the drag up.
    // dragAnswer is AppKit's last reply: the operation the destination takes, after a drop the one
    // performed (0 none).
    void dragOver(display::WindowId window, double x, double y, std::string pasteboard,
                  unsigned long sourceOperationMask);
    void dropDrag();
    void cancelDrag();
    unsigned long dragAnswer() const { return m_dragAnswer; }

    // The URLs handed to Launch Services while started, oldest first.
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    void setURLOpensFail(bool fail) { m_urlOpensFail = fail; }
    // Forgets queued answers, shown alerts, panels and drags, drag scripts, opened URLs and the run
    // limit, releases every modifier key and lets URL opens succeed.
    void reset();

private:
    friend class HeadlessWindow;
    friend class URLOpenerStandIn;
    struct ScriptedAnswer {
        bool byTitle = false;
        long tag = 0;
        std::string title;
    };
    struct ModalRun;

    // Runs the modal-panel mode until `run` took a scripted answer (true) or ended without one.
    bool runModal(ModalRun& run);
    const std::vector<display::MenuItemModel>* topItems(display::MenuOwner owner) const;
    // Posts the drag's last event again as `type` (no answer without one); the drag is over.
    void endDrag(display::DragEvent::Type type);

    display::DisplayEventSink* m_eventSink = nullptr;
    std::vector<display::ScreenModel> m_screens;
    std::map<display::WindowId, HeadlessWindow*> m_windows;
    display::MenuModel m_mainMenu;
    display::StatusItemModel m_statusItem;
    bool m_hasStatusItem = false;
    std::deque<ScriptedAnswer> m_scriptedAnswers;
    std::vector<ShownAlert> m_shownAlerts;
    std::vector<ModalRun*> m_modalRuns; // the alerts and panels showing, innermost last
    std::deque<display::FilePanelAnswer> m_filePanelAnswers;
    std::vector<ShownFilePanel> m_shownFilePanels;
    display::CursorModel m_cursor{"arrowCursor", 0, 0, {}};
    display::Point m_pointer;
    std::chrono::nanoseconds m_nestedRunLimit;
    unsigned long m_modifierFlags = 0;
    std::deque<std::function<unsigned long(const display::DragModel&)>> m_dragScripts;
    std::vector<ShownDrag> m_shownDrags;
    display::DragEvent m_drag; // the drag over the windows: its window and last point
    unsigned long m_dragAnswer = 0;
    std::vector<std::string> m_openedURLs;
    bool m_urlOpensFail = false;
    const display::KeyboardLayoutModel* m_keyboardLayout = &usKeyboardLayout();
    bool m_controlAnswersForCommand = false;
};

// A window of the headless display, as tests see it.
class HeadlessWindow final : public display::WindowPeer {
public:
    HeadlessWindow(HeadlessDisplay& display, display::WindowId id,
                   const display::WindowDescription& description);
    ~HeadlessWindow() override;

    display::Rect frame() const override { return m_frame; }
    display::Rect contentRect() const override;
    void setFrame(const display::Rect& frame) override;
    void setTitle(const std::string& title) override { m_title = title; }
    void setLevel(long level) override { m_level = level; }
    void setVisible(bool visible) override
    {
        m_visible = visible;
        ++m_requests;
    }
    bool isVisible() const override { return m_visible; }
    void invalidate(const display::PixelRect& area) override;
    display::BackBuffer& backBuffer() override { return m_backBuffer; }
    void present(const display::PixelRect& area) override;
    void setKeyAndMain(bool key, bool main) override
    {
        m_key = key;
        m_main = main;
        ++m_requests;
    }
    void setMiniaturized(bool miniaturized) override
    {
        m_miniaturized = miniaturized;
        ++m_requests;
    }

    // --- Test API
    const std::string& title() const { return m_title; }
    long level() const { return m_level; }
    unsigned long styleMask() const { return m_styleMask; }
    // What the screen shows of the window: the back buffer's pixels as of the presents so far.
    const display::BackBuffer& presented() const { return m_presented; }
    int presentCount() const { return m_presents; }
    bool isKey() const { return m_key; }
    bool isMain() const { return m_main; }
    bool isMiniaturized() const { return m_miniaturized; }
    // How many times the window was shown or hidden, made key or main, miniaturised or restored:
    // the requests a window manager would be sent, whether or not they change anything.
    int requestCount() const { return m_requests; }

private:
    double titleBarHeight() const;
    void resizeBuffers();

    HeadlessDisplay& m_display;
    display::Rect m_frame;
    unsigned long m_styleMask;
    long m_level;
    std::string m_title;
    bool m_visible = false;
    display::BackBuffer m_backBuffer;
    display::BackBuffer m_presented;
    int m_presents = 0;
    bool m_key = false;
    bool m_main = false;
    bool m_miniaturized = false;
    int m_requests = 0;
};

} // namespace orvo::platform::headless
