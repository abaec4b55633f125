/*
 * Shows one modal dialog from construction to answer. The constructor measures the text and
 * buttons through layout(), since the window is created at that fixed size, then maps the window.
 * run() spins the main run loop, and X events reach handle() from the connection's dispatcher
 * meanwhile. Clicks, keys and the close request all end in press(), which records the index and
 * stops the loop so that run() can return that button's tag. The button rectangles from layout()
 * serve both draw() and the hit test, so the two cannot disagree.
 */
#include "X11Alert.h"

#include "X11Bundle.h"
#include "X11Menus.h"
#include "X11Window.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <sstream>

namespace orvo::platform::x11 {

using namespace display;

namespace {

constexpr int kMargin = 20;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 10;
constexpr int kButtonPadding = 18;
constexpr uint32_t kBackground = 0xF0F0F0;
constexpr uint32_t kText = 0x1E1E1E;
constexpr uint32_t kButtonFace = 0xFDFDFD;
constexpr uint32_t kButtonBorder = 0x9A9A9A;
constexpr uint32_t kDefaultFace = 0x3874D8;
constexpr uint32_t kDefaultText = 0xFFFFFF;

// `text` broken into lines of at most `width` pixels, at spaces and at line breaks.
std::vector<std::string> wrap(const MenuPainter& painter, const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // A word wider than the limit gets a line to itself and overflows it. Without the test
            // for an empty line, a blank line would be pushed ahead of such a word.
            if (!line.empty() && painter.textWidth(longer) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // A blank paragraph pushes an empty line, which keeps the gaps between paragraphs; an
        // empty text yields no lines.
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The model is kept by reference, so it must outlive the window: draw(), press() and run() all
// read it again.
AlertWindow::AlertWindow(X11Display::Impl& connection, MenuPainter& painter, const AlertModel& alert)
    : m_c(connection), m_painter(painter), m_alert(alert)
{
    layout();
    // Centred across the primary monitor, with a third of the spare height above: on 1920 by 1080,
    // a 420 by 180 dialog lands at 750, 300.
    XRect place{m_c.primary.x + (m_c.primary.width - m_width) / 2,
                m_c.primary.y + (m_c.primary.height - m_height) / 3, m_width, m_height};
    XSetWindowAttributes attributes{};
    // The visual may differ from the root's. X then refuses the window with BadMatch unless it has
    // a colormap of that visual and a border pixel of its own.
    attributes.colormap = m_c.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = kBackground;
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    m_xwin = XCreateWindow(m_c.dpy, m_c.root, place.x, place.y, static_cast<unsigned>(m_width),
                           static_cast<unsigned>(m_height), 0, 24, InputOutput, m_c.visual,
                           CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    Atom protocols[] = {m_c.atoms.wmDeleteWindow};
    XSetWMProtocols(m_c.dpy, m_xwin, protocols, 1);
    const std::string title = applicationName();
    XChangeProperty(m_c.dpy, m_xwin, m_c.atoms.netWmName, m_c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    const Atom dialog = XInternAtom(m_c.dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(m_c.dpy, m_xwin, m_c.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    if (m_c.menuHost)
        XSetTransientForHint(m_c.dpy, m_xwin, m_c.menuHost->xwindow());
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = place.x;
    hints->y = place.y;
    // Equal minimum and maximum sizes ask the window manager for a fixed size, as layout() runs
    // only once.
    hints->min_width = hints->max_width = m_width;
    hints->min_height = hints->max_height = m_height;
    XSetWMNormalHints(m_c.dpy, m_xwin, hints);
    XFree(hints);
    XMapRaised(m_c.dpy, m_xwin);
    XFlush(m_c.dpy);
}

AlertWindow::~AlertWindow()
{
    // On a broken connection no request may be made, and the window went with the server.
    if (m_c.lost)
        return;
    XDestroyWindow(m_c.dpy, m_xwin);
    XFlush(m_c.dpy);
}

void AlertWindow::layout()
{
    // draw() advances by the same line step; change both together, or text runs into the buttons.
    const int line = m_painter.lineHeight() + 4;
    // Wrapped at the starting width, 420 - 40 = 380 pixels, before the buttons can widen the
    // dialog.
    m_informativeLines = wrap(m_painter, m_alert.informativeText, m_width - 2 * kMargin);
    if (m_alert.informativeText.empty())
        m_informativeLines.clear();
    const std::vector<std::string> message = wrap(m_painter, m_alert.messageText, m_width - 2 * kMargin);
    int y = kMargin + static_cast<int>(message.size()) * line;
    if (!m_informativeLines.empty())
        y += 8 + static_cast<int>(m_informativeLines.size()) * line;
    y += kMargin;
    m_buttons.clear();
    int total = 0;
    // Each width carries a trailing gap, and the last one is taken off below. Titles of 20 and 70
    // pixels give buttons of 80 and 106, so the total is 206 and the row 196. In a 420 pixel
    // dialog the row starts at 204, the second button at 294, and it ends at 400, the margin.
    for (const AlertButtonModel& button : m_alert.buttons)
        total += std::max(80, m_painter.textWidth(button.title) + 2 * kButtonPadding) + kButtonGap;
    m_width = std::max(m_width, total - kButtonGap + 2 * kMargin);
    int x = m_width - kMargin - (total - kButtonGap);
    for (const AlertButtonModel& button : m_alert.buttons) {
        const int width = std::max(80, m_painter.textWidth(button.title) + 2 * kButtonPadding);
        m_buttons.push_back({x, y, width, kButtonHeight});
        x += width + kButtonGap;
    }
    m_height = y + kButtonHeight + kMargin;
}

void AlertWindow::draw()
{
    m_painter.fill(m_xwin, 0, 0, m_width, m_height, kBackground);
    const int line = m_painter.lineHeight() + 4;
    int y = kMargin + m_painter.ascent();
    for (const std::string& text : wrap(m_painter, m_alert.messageText, m_width - 2 * kMargin)) {
        // The message stands out: drawn twice, a pixel apart.
        m_painter.text(m_xwin, kMargin, y, text, kText);
        m_painter.text(m_xwin, kMargin + 1, y, text, kText);
        y += line;
    }
    y += 8;
    for (const std::string& text : m_informativeLines) {
        m_painter.text(m_xwin, kMargin, y, text, kText);
        y += line;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const Button& b = m_buttons[i];
        const bool isDefault = i == m_alert.defaultButton;
        // A plain button is a border-coloured box with its face filled one pixel inside; the
        // default one is a single solid fill.
        m_painter.fill(m_xwin, b.x, b.y, b.width, b.height, isDefault ? kDefaultFace : kButtonBorder);
        if (!isDefault)
            m_painter.fill(m_xwin, b.x + 1, b.y + 1, b.width - 2, b.height - 2, kButtonFace);
        const std::string& title = m_alert.buttons[i].title;
        m_painter.text(m_xwin, b.x + (b.width - m_painter.textWidth(title)) / 2,
                       b.y + (b.height - m_painter.lineHeight()) / 2 + m_painter.ascent(), title,
                       isDefault ? kDefaultText : kText);
    }
}

// Without such a button this returns the button count, an index that press() ignores, so Escape
// then does nothing.
size_t AlertWindow::cancelButton() const
{
    for (size_t i = 0; i < m_alert.buttons.size(); ++i)
        if (m_alert.buttons[i].title == "Cancel")
            return i;
    return m_alert.buttons.size();
}

// The first answer wins: later presses are dropped. The flag is set before the loop is stopped,
// because run() reads it to tell an answer from a stop made elsewhere.
void AlertWindow::press(size_t index)
{
    if (index >= m_alert.buttons.size() || m_answered)
        return;
    m_answered = true;
    m_answer = index;
    CFRunLoopStop(CFRunLoopGetMain());
}

bool AlertWindow::handle(const XEvent& event)
{
    if (event.xany.window != m_xwin) {
        // Application-modal: the other windows get no input meanwhile.
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
        case KeyPress:
        case KeyRelease:
        case MotionNotify:
            // Only input for the application's own windows is swallowed. Their Expose and other
            // notices return false and go on, so those windows keep repainting behind the alert.
            return m_c.window(event.xany.window) != nullptr;
        default:
            return false;
        }
    }
    switch (event.type) {
    case MapNotify:
        // Focus is taken here and not after the map request, because X rejects focusing a window
        // that is not yet viewable.
        XSetInputFocus(m_c.dpy, m_xwin, RevertToParent, CurrentTime);
        break;
    case Expose:
        // One exposure may arrive as several rectangles, with count telling how many follow.
        // draw() repaints everything, so only the last one matters.
        if (event.xexpose.count == 0)
            draw();
        break;
    case ButtonRelease:
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            const Button& b = m_buttons[i];
            // Right and bottom edges are exclusive: a button at 204 of width 80 takes 204 to 283.
            if (event.xbutton.x >= b.x && event.xbutton.x < b.x + b.width && event.xbutton.y >= b.y &&
                event.xbutton.y < b.y + b.height)
                press(i);
        }
        break;
    case KeyPress: {
        // XLookupKeysym wants a non-const event, hence the copy. Index 0 is the unshifted keysym,
        // so Shift does not change which key is seen.
        XKeyEvent copy = event.xkey;
        const KeySym keysym = XLookupKeysym(&copy, 0);
        if (keysym == XK_Return || keysym == XK_KP_Enter)
            press(m_alert.defaultButton);
        else if (keysym == XK_Escape)
            press(cancelButton());
        break;
    }
    case ClientMessage:
        if (event.xclient.message_type == m_c.atoms.wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == m_c.atoms.wmDeleteWindow) {
            const size_t cancel = cancelButton();
            // Unlike Escape, closing must produce an answer, so it falls back to the default
            // button.
            press(cancel < m_alert.buttons.size() ? cancel : m_alert.defaultButton);
        }
        break;
    default:
        break;
    }
    return true;
}

long AlertWindow::run()
{
    while (!m_answered) {
        // The loop keeps running across handled events and returns on a stop, on a mode with
        // nothing to wait for, or on the very long timeout, which just starts another round.
        const CFRunLoopRunResult result = CFRunLoopRunInMode(_kCFRunLoopModalPanelMode, 1e9, false);
        if (m_answered)
            break;
        // No button was pressed: connectionLost() stops the loop this way. Looping on would wait
        // for events that cannot come, or spin when the mode is empty.
        if (result == kCFRunLoopRunStopped || result == kCFRunLoopRunFinished)
            return m_alert.buttons.at(m_alert.defaultButton).tag; // stopped from outside
    }
    return m_alert.buttons.at(m_answer).tag;
}

} // namespace orvo::platform::x11
