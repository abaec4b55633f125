#include "OrvoPlatform/HeadlessDisplay.h"

#include <CoreFoundation/CFRunLoop.h>
#include <OrvoPlatform/Clock.h>
#include <OrvoPlatform/FunctionKeys.h>
#include <OrvoPlatform/QuartzDisplays.h>
#include <OrvoPlatform/URLOpener.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <cstdio>
#include <string>
#include <utility>

namespace orvo::platform::headless {

using namespace display;

namespace {

HeadlessDisplay* g_pStarted = nullptr;

constexpr unsigned long kTitledWindowMask = 1; // NSWindowStyleMaskTitled

ScreenModel defaultScreen()
{
    const Rect frame{{0, 0}, {1920, 1080}};
    return ScreenModel{frame, frame};
}

// A scripted event, owned by the timer that posts it.
struct PendingPost {
    HeadlessDisplay* display;
    DisplayEvent event;
};

const char* styleName(unsigned long style)
{
    switch (style) {
    case 0:
        return "warning";
    case 1:
        return "informational";
    case 2:
        return "critical";
    default:
        return "unknown style";
    }
}

// Index of the button that `answer` names, or alert.buttons.size() when it names none.
template <class Answer> size_t namedButton(const AlertModel& alert, const Answer& answer)
{
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        const AlertButtonModel& button = alert.buttons[i];
        if (answer.byTitle ? button.title == answer.title : button.tag == answer.tag)
            return i;
    }
    return alert.buttons.size();
}

void writeAlert(const AlertModel& alert, size_t pressed)
{
    std::string buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        if (!buttons.empty())
            buttons += ' ';
        const std::string& title = alert.buttons[i].title;
        buttons += i == alert.defaultButton ? "[" + title + "]" : title;
    }
    std::fprintf(stderr, "*** Alert (%s): %s\n", styleName(alert.style), alert.messageText.c_str());
    if (!alert.informativeText.empty())
        std::fprintf(stderr, "*** %s\n", alert.informativeText.c_str());
    std::fprintf(stderr, "*** Buttons: %s -> %s\n", buttons.c_str(), alert.buttons[pressed].title.c_str());
    std::fflush(stderr);
}

} // namespace

// Records the URLs Launch Services opens while the display is started; the opener of before
// comes back at the stop.
class URLOpenerStandIn final : public services::URLOpener {
public:
    explicit URLOpenerStandIn(HeadlessDisplay& display) : m_display(display) {}
    bool open(const std::string& url) override
    {
        m_display.m_openedURLs.push_back(url);
        return !m_display.m_urlOpensFail;
    }
    std::unique_ptr<services::URLOpener> before;

private:
    HeadlessDisplay& m_display;
};

HeadlessDisplay::HeadlessDisplay() : m_screens{defaultScreen()}, m_nestedRunLimit(std::chrono::minutes(1)) {}

HeadlessDisplay::~HeadlessDisplay()
{
    if (g_pStarted == this)
        g_pStarted = nullptr;
}

HeadlessDisplay& HeadlessDisplay::current()
{
    if (!g_pStarted)
        throw std::logic_error("no headless display back-end has been started");
    return *g_pStarted;
}

bool HeadlessDisplay::start(DisplayEventSink& events)
{
    m_eventSink = &events;
    g_pStarted = this;
    auto opener = std::make_unique<URLOpenerStandIn>(*this);
    URLOpenerStandIn* installed = opener.get();
    installed->before = services::installURLOpener(std::move(opener));
    return true;
}

void HeadlessDisplay::stop()
{
    std::unique_ptr<services::URLOpener> ours = services::installURLOpener(nullptr);
    if (auto* standIn = dynamic_cast<URLOpenerStandIn*>(ours.get()))
        services::installURLOpener(std::move(standIn->before));
    else
        services::installURLOpener(std::move(ours)); // a test's own opener stays
    m_eventSink = nullptr;
    if (g_pStarted == this)
        g_pStarted = nullptr;
}

std::unique_ptr<WindowPeer> HeadlessDisplay::createWindow(WindowId id, const WindowDescription& description)
{
    return std::make_unique<HeadlessWindow>(*this, id, description);
}

void HeadlessDisplay::setStatusItem(const StatusItemModel* item)
{
    m_hasStatusItem = item != nullptr;
    m_statusItem = item ? *item : StatusItemModel{};
}

void HeadlessDisplay::setScreens(std::vector<ScreenModel> screens)
{
    m_screens = screens.empty() ? std::vector<ScreenModel>{defaultScreen()} : std::move(screens);
    post(ScreenChangeEvent{});
    // As the system reports it: the change begins, then the main display's mode and the desktop.
    quartz::postDisplayReconfiguration(kMainDisplayID, kCGDisplayBeginConfigurationFlag);
    quartz::postDisplayReconfiguration(kMainDisplayID,
                                       kCGDisplaySetModeFlag | kCGDisplayDesktopShapeChangedFlag);
}

std::vector<HeadlessWindow*> HeadlessDisplay::windows() const
{
    std::vector<HeadlessWindow*> windows;
    for (const auto& entry : m_windows)
        windows.push_back(entry.second);
    return windows;
}

HeadlessWindow* HeadlessDisplay::window(WindowId id) const
{
    auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second;
}

void HeadlessDisplay::post(DisplayEvent event)
{
    if (m_eventSink)
        m_eventSink->post(std::move(event));
}

void HeadlessDisplay::postAfter(std::chrono::nanoseconds delay, DisplayEvent event)
{
    CFRunLoopTimerContext context{};
    context.info = new PendingPost{this, std::move(event)};
    context.release = [](const void* info) { delete static_cast<const PendingPost*>(info); };
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, 0, 0, 0, 0,
        [](CFRunLoopTimerRef, void* info) {
            auto* pending = static_cast<PendingPost*>(info);
            if (g_pStarted == pending->display)
                pending->display->post(pending->event);
        },
        &context);
    _CFRunLoopTimerSetNextFireNanos(timer, currentClock().monotonicNanos() +
                                               static_cast<uint64_t>(std::max<int64_t>(delay.count(), 0)));
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    CFRelease(timer);
}

// One modal run showing (an alert or a file panel): its run of the main loop, which ends once a
// scripted answer was taken or, on the real clock, at once.
struct HeadlessDisplay::ModalRun {
    HeadlessDisplay* display;
    std::function<bool()> takeScriptedAnswer; // false when none is queued
    bool answered = false;
};

bool HeadlessDisplay::runModal(ModalRun& run)
{
    // Before the run would wait, the innermost modal run takes the oldest scripted answer; on the
    // real clock nobody else can answer, so the run ends with the default.
    CFRunLoopObserverContext context{0, &run, nullptr, nullptr, nullptr};
    CFRunLoopObserverRef answerer = CFRunLoopObserverCreate(
        nullptr, kCFRunLoopBeforeWaiting, true, 0,
        [](CFRunLoopObserverRef, CFRunLoopActivity, void* info) {
            auto& run = *static_cast<ModalRun*>(info);
            HeadlessDisplay& display = *run.display;
            if (display.m_modalRuns.back() != &run)
                return;
            bool stop = run.answered; // again, when a run nested in this one took the stop
            if (!run.answered && run.takeScriptedAnswer())
                stop = run.answered = true;
            else if (!run.answered && !currentClock().isVirtual())
                stop = true;
            if (stop)
                CFRunLoopStop(CFRunLoopGetMain());
        },
        &context);
    m_modalRuns.push_back(&run);
    CFRunLoopAddObserver(CFRunLoopGetMain(), answerer, _kCFRunLoopModalPanelMode);
    const double limit =
        currentClock().isVirtual() ? std::chrono::duration<double>(m_nestedRunLimit).count() : 1e10;
    CFRunLoopRunResult result = CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, limit, false);
    m_modalRuns.pop_back();
    CFRunLoopObserverInvalidate(answerer);
    CFRelease(answerer);
    if (!run.answered && currentClock().isVirtual())
        std::fprintf(stderr, "*** Modal run %s without an answer; default taken\n",
                     result == kCFRunLoopRunStopped ? "stopped" : "timed out");
    return run.answered;
}

long HeadlessDisplay::runModalAlert(const AlertModel& alert)
{
    if (alert.buttons.empty())
        return 0;
    const size_t defaultButton = alert.defaultButton < alert.buttons.size() ? alert.defaultButton : 0;
    size_t pressed = defaultButton;
    ModalRun run{this, [&] {
                     if (m_scriptedAnswers.empty())
                         return false;
                     ScriptedAnswer answer = std::move(m_scriptedAnswers.front());
                     m_scriptedAnswers.pop_front();
                     const size_t named = namedButton(alert, answer);
                     if (named < alert.buttons.size())
                         pressed = named;
                     else if (answer.byTitle)
                         std::fprintf(stderr, "*** Scripted answer \"%s\" names no button; default pressed\n",
                                      answer.title.c_str());
                     else
                         std::fprintf(stderr, "*** Scripted answer %ld names no button; default pressed\n",
                                      answer.tag);
                     return true;
                 }};
    if (!runModal(run))
        pressed = defaultButton;
    writeAlert(alert, pressed);
    const long tag = alert.buttons[pressed].tag;
    m_shownAlerts.push_back(ShownAlert{alert, tag});
    return tag;
}

FilePanelAnswer HeadlessDisplay::runModalFilePanel(const FilePanelModel& panel)
{
    FilePanelAnswer answer;
    ModalRun run{this, [&] {
                     if (m_filePanelAnswers.empty())
                         return false;
                     answer = std::move(m_filePanelAnswers.front());
                     m_filePanelAnswers.pop_front();
                     return true;
                 }};
    if (!runModal(run))
        answer = FilePanelAnswer{};
    m_shownFilePanels.push_back(ShownFilePanel{panel, answer});
    return answer;
}

void HeadlessDisplay::answerNextAlertWithTag(long tag)
{
    m_scriptedAnswers.push_back(ScriptedAnswer{false, tag, {}});
}

void HeadlessDisplay::answerNextAlertWithTitle(std::string title)
{
    m_scriptedAnswers.push_back(ScriptedAnswer{true, 0, std::move(title)});
}

void HeadlessDisplay::reset()
{
    m_scriptedAnswers.clear();
    m_shownAlerts.clear();
    m_nestedRunLimit = std::chrono::minutes(1);
    m_modifierFlags = 0;
    m_openedURLs.clear();
    m_urlOpensFail = false;
    m_filePanelAnswers.clear();
    m_shownFilePanels.clear();
    m_keyboardLayout = &usKeyboardLayout();
    m_dragScripts.clear();
    m_shownDrags.clear();
    m_drag = DragEvent{};
    m_dragAnswer = 0;
}

// --- Drags

unsigned long HeadlessDisplay::runDrag(const DragModel& drag)
{
    const size_t shown = m_shownDrags.size();
    m_shownDrags.push_back(ShownDrag{drag, 0});
    unsigned long operation = 0;
    if (!m_dragScripts.empty()) {
        auto script = std::move(m_dragScripts.front());
        m_dragScripts.pop_front();
        operation = script(drag);
    }
    m_shownDrags[shown].operation = operation;
    return operation;
}

void HeadlessDisplay::dragOver(WindowId window, double x, double y, std::string pasteboard,
                               unsigned long sourceOperationMask)
{
    if (m_drag.window != window)
        endDrag(DragEvent::Type::Exited);
    const HeadlessWindow* peer = this->window(window);
    const double height = peer ? peer->contentRect().size.height : 0;
    const bool entering = m_drag.window != window;
    m_drag = DragEvent{window,
                       entering ? DragEvent::Type::Entered : DragEvent::Type::Updated,
                       Point{x, height - y},
                       std::move(pasteboard),
                       sourceOperationMask,
                       [this](unsigned long operation) { m_dragAnswer = operation; }};
    post(m_drag);
}

void HeadlessDisplay::dropDrag()
{
    endDrag(DragEvent::Type::Dropped);
}

void HeadlessDisplay::cancelDrag()
{
    endDrag(DragEvent::Type::Exited);
}

void HeadlessDisplay::endDrag(DragEvent::Type type)
{
    DragEvent last = std::exchange(m_drag, DragEvent{});
    last.type = type;
    if (last.window)
        post(std::move(last));
    else
        m_dragAnswer = 0;
}

// --- Input

namespace {

std::string utf8(char16_t unit)
{
    std::string text;
    if (unit == 0)
        return text;
    const uint32_t c = unit;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

constexpr unsigned long kCapsLock = 1UL << 16;
constexpr unsigned long kShift = 1UL << 17;
constexpr unsigned long kControl = 1UL << 18;
constexpr unsigned long kOption = 1UL << 19;

const KeyboardLayoutModel::DeadKey* deadKeyAt(const KeyboardLayoutModel& layout, uint16_t keyCode, int level)
{
    for (int i = 0; i < layout.deadKeyCount; ++i)
        if (layout.deadKeys[i].keyCode == keyCode && layout.deadKeys[i].level == level)
            return &layout.deadKeys[i];
    return nullptr;
}

} // namespace

void HeadlessDisplay::mouse(WindowId window, MouseEvent::Type type, double x, double y, int button,
                            int clickCount, unsigned long modifierFlags)
{
    const HeadlessWindow* peer = this->window(window);
    const double height = peer ? peer->contentRect().size.height : 0;
    // A press or release the test gave no count is a single click.
    const bool click = type == MouseEvent::Type::Down || type == MouseEvent::Type::Up;
    if (click && clickCount < 1)
        clickCount = 1;
    post(MouseEvent{window, type, Point{x, height - y}, button, clickCount, modifierFlags});
}

void HeadlessDisplay::click(WindowId window, double x, double y, int button, int clickCount,
                            unsigned long modifierFlags)
{
    mouse(window, MouseEvent::Type::Down, x, y, button, clickCount, modifierFlags);
    mouse(window, MouseEvent::Type::Up, x, y, button, clickCount, modifierFlags);
}

void HeadlessDisplay::wheel(WindowId window, double x, double y, double deltaX, double deltaY,
                            unsigned long modifierFlags)
{
    const HeadlessWindow* peer = this->window(window);
    const double height = peer ? peer->contentRect().size.height : 0;
    post(WheelEvent{window, Point{x, height - y}, deltaX, deltaY, modifierFlags});
}

void HeadlessDisplay::key(WindowId window, KeyEvent::Type type, uint16_t keyCode, unsigned long modifierFlags,
                          bool isRepeat)
{
    KeyEvent event;
    event.window = window;
    event.type = type;
    event.keyCode = keyCode;
    event.isRepeat = isRepeat;
    event.modifierFlags = modifierFlags;
    if (char16_t fixed = fixedKeyCharacter(keyCode, (modifierFlags & kShift) != 0)) {
        event.characters = event.charactersIgnoringModifiers = utf8(fixed);
    } else if (m_keyboardLayout && keyCode < KeyboardLayoutModel::kKeyCount) {
        const KeyboardLayoutModel& layout = *m_keyboardLayout;
        const char16_t plain = layout.keys[keyCode][0];
        const bool letter =
            (plain >= 'a' && plain <= 'z') || (plain >= 0xE0 && plain <= 0xFE && plain != 0xF7);
        bool shift = (modifierFlags & kShift) != 0;
        if ((modifierFlags & kCapsLock) && letter)
            shift = !shift;
        const int level = (shift ? 1 : 0) + ((modifierFlags & kOption) ? 2 : 0);
        if (const KeyboardLayoutModel::DeadKey* dead = deadKeyAt(layout, keyCode, level)) {
            event.charactersIgnoringModifiers = utf8(dead->spacing); // the accent; it types nothing yet
        } else {
            char16_t typed = layout.keys[keyCode][level];
            if ((modifierFlags & kControl) && plain >= 'a' && plain <= 'z')
                typed = static_cast<char16_t>(plain - 'a' + 1);
            event.characters = utf8(typed);
            event.charactersIgnoringModifiers = utf8(layout.keys[keyCode][shift ? 1 : 0]);
        }
    }
    post(std::move(event));
}

void HeadlessDisplay::flagsChanged(WindowId window, uint16_t keyCode, unsigned long modifierFlags)
{
    m_modifierFlags = modifierFlags;
    KeyEvent event;
    event.window = window;
    event.type = KeyEvent::Type::FlagsChanged;
    event.keyCode = keyCode;
    event.modifierFlags = modifierFlags;
    post(std::move(event));
}

void HeadlessDisplay::requestClose(WindowId window)
{
    post(CloseRequestEvent{window});
}

void HeadlessDisplay::miniaturize(WindowId window, bool miniaturized)
{
    post(MiniaturizeEvent{window, miniaturized});
}

void HeadlessDisplay::focus(WindowId window, bool focused)
{
    post(FocusEvent{window, focused});
}

void HeadlessDisplay::openMenu(MenuOwner owner, MenuPath path)
{
    post(MenuOpenEvent{owner, std::move(path)});
}

void HeadlessDisplay::chooseMenuItem(MenuOwner owner, MenuPath path)
{
    post(MenuItemChosenEvent{owner, std::move(path)});
}

const std::vector<MenuItemModel>* HeadlessDisplay::topItems(MenuOwner owner) const
{
    if (owner == MenuOwner::MainMenu)
        return &m_mainMenu.items;
    return m_hasStatusItem ? &m_statusItem.menu.items : nullptr;
}

const MenuItemModel* HeadlessDisplay::menuItem(MenuOwner owner, const MenuPath& path) const
{
    const std::vector<MenuItemModel>* items = topItems(owner);
    const MenuItemModel* item = nullptr;
    for (size_t index : path) {
        if (!items || index >= items->size())
            return nullptr;
        item = &(*items)[index];
        items = &item->submenu;
    }
    return item;
}

MenuPath HeadlessDisplay::findMenuItem(MenuOwner owner, const std::vector<std::string>& titles) const
{
    MenuPath path;
    const std::vector<MenuItemModel>* items = topItems(owner);
    for (const std::string& title : titles) {
        if (!items)
            return {};
        size_t i = 0;
        while (i < items->size() && ((*items)[i].separator || (*items)[i].title != title))
            ++i;
        if (i == items->size())
            return {};
        path.push_back(i);
        items = &(*items)[i].submenu;
    }
    return path;
}

// --- Windows

HeadlessWindow::HeadlessWindow(HeadlessDisplay& display, WindowId id, const WindowDescription& description)
    : WindowPeer(id), m_display(display), m_styleMask(description.styleMask), m_level(description.level),
      m_title(description.title)
{
    m_frame = description.contentRect;
    m_frame.size.height += titleBarHeight();
    resizeBuffers();
    m_display.m_windows[id] = this;
}

HeadlessWindow::~HeadlessWindow()
{
    m_display.m_windows.erase(id());
}

double HeadlessWindow::titleBarHeight() const
{
    return (m_styleMask & kTitledWindowMask) ? HeadlessDisplay::kTitleBarHeight : 0;
}

Rect HeadlessWindow::contentRect() const
{
    Rect content = m_frame;
    content.size.height = std::max(0.0, content.size.height - titleBarHeight());
    return content;
}

void HeadlessWindow::setFrame(const Rect& frame)
{
    const Rect before = contentRect();
    m_frame = frame;
    const Rect after = contentRect();
    if (after.size.width != before.size.width || after.size.height != before.size.height) {
        resizeBuffers();
        m_display.post(ExposeEvent{id(), PixelRect{0, 0, m_backBuffer.width, m_backBuffer.height}});
    }
}

void HeadlessWindow::resizeBuffers()
{
    const Rect content = contentRect();
    const auto pixels = [](double points) { return static_cast<int32_t>(std::max(0.0, std::round(points))); };
    m_backBuffer.width = pixels(content.size.width);
    m_backBuffer.height = pixels(content.size.height);
    m_backBuffer.pixels.assign(static_cast<size_t>(m_backBuffer.width) * m_backBuffer.height, 0);
    m_presented = m_backBuffer;
}

namespace {
PixelRect clipped(const PixelRect& area, const BackBuffer& buffer)
{
    return PixelRect{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, buffer.width),
                     std::min(area.bottom, buffer.height)};
}
} // namespace

void HeadlessWindow::invalidate(const PixelRect& area)
{
    const PixelRect part = clipped(area, m_backBuffer);
    if (part.left < part.right && part.top < part.bottom)
        m_display.post(ExposeEvent{id(), part});
}

void HeadlessWindow::present(const PixelRect& area)
{
    const PixelRect part = clipped(area, m_backBuffer);
    for (int32_t y = part.top; y < part.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * m_backBuffer.width;
        for (int32_t x = part.left; x < part.right; ++x)
            m_presented.pixels[row + x] = m_backBuffer.pixels[row + x];
    }
    ++m_presents;
}

} // namespace orvo::platform::headless
