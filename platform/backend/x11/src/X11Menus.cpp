/*
 * Draws a window's menu strip and its pop-up menus with Xft, and tracks them with pointer and
 * keyboard until an item is chosen or they close. The open menus form a stack, m_popups, root menu
 * first; each entry holds a path of item indexes that items() looks up anew in the model of the
 * current owner. With the stack empty, handle() passes events to handleStrip(); opening the first
 * pop-up grabs pointer and keyboard, and closing the last releases them. drawStrip() records the
 * title spans that hit testing and opening rely on, so it has to run before either.
 */
#include "X11Menus.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvo::platform::x11 {

using namespace display;

namespace {

// The strip on the window background, a title on a control face while the pointer is over it or
// its menu is open; pop-ups on the panel colour with a border, the hover face as the highlight.
constexpr uint32_t kStripBackground = palette::kWindow;
constexpr uint32_t kStripLine = palette::kBorder;
constexpr uint32_t kTitleHighlight = palette::kFace;
constexpr uint32_t kMenuBackground = palette::kPanel;
constexpr uint32_t kMenuBorder = palette::kBorder;
constexpr uint32_t kHighlight = palette::kFaceHover;
constexpr uint32_t kText = palette::kText;
constexpr uint32_t kHighlightedText = 0xFFFFFF;
constexpr uint32_t kHintText = palette::kTextSecondary;
constexpr uint32_t kDisabledText = palette::kTextDisabled;
constexpr uint32_t kSeparator = palette::kBorder;

constexpr int kStripPadding = 8;  // before the first title
constexpr int kTitlePadding = 8;  // each side of a title
constexpr int kMenuPadding = 4;   // above the first item and below the last
constexpr int kCheckColumn = 22;  // before an item's title
constexpr int kHintGap = 28;      // between the title and the key hint
constexpr int kRightPadding = 14; // after the hint or the submenu arrow
constexpr int kSeparatorHeight = 9;
constexpr int kMinimumWidth = 140;

// The caller owns the colour and gives it back with XftColorFree, under the same visual and
// colormap.
XftColor color(Display* dpy, Visual* visual, Colormap colormap, uint32_t rgb)
{
    // XRender channels have 16 bits. Times 257 repeats the byte in both halves, so 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF, full intensity.
    XRenderColor value{static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257),
                       static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257),
                       static_cast<unsigned short>((rgb & 0xFF) * 257), 0xFFFF};
    XftColor allocated{};
    XftColorAllocValue(dpy, visual, colormap, &value, &allocated);
    return allocated;
}

// An item with a submenu counts too: choose() opens it instead of reporting it.
bool selectable(const MenuItemModel& item)
{
    return !item.separator && item.enabled;
}

// Where a pop-up of `size` starts along one axis of the screen [low, high): at `after` (past the
// anchor) where it fits, else ending at `beforeEnd` (short of the anchor), else on the side with
// more room, kept on the screen.
int placeAlong(int after, int beforeEnd, int size, int low, int high)
{
    // On a screen of 0 to 1000 with size 300, `after` 600 ends at 900 and is taken. `after` 800
    // would end at 1100, so with `beforeEnd` 780 the pop-up starts at 480.
    if (after + size <= high)
        return after;
    if (beforeEnd - size >= low)
        return beforeEnd - size;
    const int at = high - after >= beforeEnd - low ? after : beforeEnd - size;
    // The low edge wins over the high one, so a pop-up longer than the screen shows its start.
    // With size 700 on 0 to 1000, `after` 520 and `beforeEnd` 500, the near side has more room
    // (500 against 480), giving -200, which is raised to 0.
    return std::max(low, std::min(at, high - size));
}

} // namespace

XRect placePopup(const XRect& anchor, PopupSide side, int width, int height, const XRect& screen)
{
    const int right = anchor.x + anchor.width, bottom = anchor.y + anchor.height;
    const int screenRight = screen.x + screen.width, screenBottom = screen.y + screen.height;
    // Across, the left edges line up, or the right edges where that does not fit; down, the pop-up
    // goes below the anchor or else above it.
    if (side == PopupSide::Underneath)
        return {placeAlong(anchor.x, right, width, screen.x, screenRight),
                placeAlong(bottom, anchor.y, height, screen.y, screenBottom), width, height};
    // Beside swaps the roles of the axes: right of the anchor or else left of it, with the tops
    // lined up or else the bottoms.
    return {placeAlong(right, anchor.x, width, screen.x, screenRight),
            placeAlong(anchor.y, bottom, height, screen.y, screenBottom), width, height};
}

// --- Painting

namespace {

// The mutex guards both other fields, since starting and waiting may come from different threads.
struct FontconfigStart {
    std::mutex mutex;
    std::thread thread;
    bool started = false;
};

FontconfigStart& fontconfigStart()
{
    static FontconfigStart* s_start = new FontconfigStart; // never destroyed: no join at exit
    return *s_start;
}

} // namespace

void startFontconfig()
{
    FontconfigStart& start = fontconfigStart();
    std::lock_guard<std::mutex> lock(start.mutex);
    if (start.started)
        return;
    // Set before the thread is tried, so a failed creation is not tried again by a later call.
    start.started = true;
    try {
        start.thread = std::thread([] { FcInit(); }); // a failure shows as a font that cannot open
    } catch (const std::system_error&) {
        return; // no thread: the first font starts fontconfig itself
    }
    // A program ending at once (a second copy) lets it finish before the libraries go.
    std::atexit([] { waitForFontconfig(); });
}

// Joins under the lock, so a second caller waits until the first has joined and then finds nothing
// joinable. The thread itself does not take this mutex, so holding it here cannot deadlock.
// Returns at once when no thread was started.
void waitForFontconfig()
{
    FontconfigStart& start = fontconfigStart();
    std::lock_guard<std::mutex> lock(start.mutex);
    if (start.thread.joinable())
        start.thread.join();
}

void MenuPainter::ready() const
{
    // Once the wait is over, later paints skip the lock.
    if (m_ready)
        return;
    waitForFontconfig();
    m_ready = true;
}

MenuPainter::MenuPainter(X11Display::Impl& connection) : m_c(connection) {}

MenuPainter::~MenuPainter()
{
    // The font belongs to the display, so the painter has to go before the connection closes it.
    if (m_font)
        XftFontClose(m_c.dpy, m_font);
}

XftFont* MenuPainter::font() const
{
    // A failed open is remembered, so fontconfig is not searched again at each text; callers get
    // null and fall back to fixed metrics or draw nothing.
    if (m_font || m_fontFailed)
        return m_font;
    ready();
    // Opened at the first text, fontconfig started beside the program's start. Closed fonts
    // are freed at once, not cached until the display closes: freeing them while the display
    // closes calls the RENDER extension after it let its own state of the display go, and leaves
    // that state behind for the next display opened at the same address.
    FcPattern* defaults = FcPatternCreate();
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    // Xft keeps the pattern as the display's defaults, which is why it is not destroyed here. This
    // comes before the open so that the limit already holds for the font.
    XftDefaultSet(m_c.dpy, defaults);
    // At the content's scale, one pixel a point as on a 96-dpi screen, whatever dpi the screen or
    // the desktop's Xft.dpi says: the strip, the menus and the tray menu keep the size of the window
    // they belong to, and the strip's height holds their text.
    m_font = XftFontOpenName(m_c.dpy, m_c.screen, "sans-10:dpi=96");
    m_fontFailed = m_font == nullptr;
    return m_font;
}

int MenuPainter::textWidth(const std::string& text) const
{
    XftFont* face = font();
    if (!face || text.empty())
        return 0;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(m_c.dpy, face, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &extents);
    // The advance, not the inked width: trailing spaces count, and text placed after this one
    // starts at the right spot.
    return extents.xOff;
}

int MenuPainter::lineHeight() const
{
    XftFont* face = font();
    // Without a font the rows still need a height to be laid out and hit: 12 here makes items 20
    // pixels high in layout().
    return face ? face->ascent + face->descent : 12;
}

int MenuPainter::ascent() const
{
    XftFont* face = font();
    return face ? face->ascent : 10;
}

void MenuPainter::fill(Drawable drawable, int x, int y, int width, int height, uint32_t rgb) const
{
    // A fill may be the first Xft call, as in drawStrip(), where no text has yet made font() wait.
    ready();
    XftDraw* draw = XftDrawCreate(m_c.dpy, drawable, m_c.visual, m_c.colormap);
    XftColor c = color(m_c.dpy, m_c.visual, m_c.colormap, rgb);
    // A negative size turned unsigned would become a huge rectangle, so it is drawn as empty.
    XftDrawRect(draw, &c, x, y, static_cast<unsigned>(std::max(width, 0)),
                static_cast<unsigned>(std::max(height, 0)));
    XftColorFree(m_c.dpy, m_c.visual, m_c.colormap, &c);
    XftDrawDestroy(draw);
}

// `baseline` is the line the letters stand on, so callers add ascent() to the top of the text.
void MenuPainter::text(Drawable drawable, int x, int baseline, const std::string& text, uint32_t rgb) const
{
    XftFont* face = font();
    if (!face || text.empty())
        return;
    XftDraw* draw = XftDrawCreate(m_c.dpy, drawable, m_c.visual, m_c.colormap);
    XftColor c = color(m_c.dpy, m_c.visual, m_c.colormap, rgb);
    XftDrawStringUtf8(draw, &c, face, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                      static_cast<int>(text.size()));
    XftColorFree(m_c.dpy, m_c.visual, m_c.colormap, &c);
    XftDrawDestroy(draw);
}

// An empty result means that the item has no hint, and layout() and draw() reserve and paint
// nothing for one. With Command, "s" gives "Ctrl+S" and "S" gives "Ctrl+Shift+S".
std::string keyEquivalentHint(const MenuItemModel& item)
{
    const std::string& key = item.keyEquivalent;
    if (key.empty())
        return {};
    // A copy, because an upper-case key adds Shift to it below.
    unsigned long modifiers = item.keyEquivalentModifiers;
    std::string name;
    if (key == "\r" || key == "\x03")
        name = "Enter";
    else if (key == "\x1b")
        name = "Esc";
    else if (key == "\t")
        name = "Tab";
    else if (key == " ")
        name = "Space";
    else if (key == "\x7f" || key == "\b")
        name = "Backspace";
    else if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
        name = key; // an upper-case key equivalent includes Shift
        modifiers |= kShift;
    } else if (key.size() == 1)
        name = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    else
        name = key;
    std::string hint;
    // Command's equivalents answer to Control here, so both are written as Control.
    if (modifiers & (kControl | kCommand))
        hint += "Ctrl+";
    if (modifiers & kOption)
        hint += "Alt+";
    if (modifiers & kShift)
        hint += "Shift+";
    return hint + name;
}

// --- Tracking

MenuTracker::MenuTracker(X11Display::Impl& connection) : m_c(connection), m_painter(connection) {}

// Closing destroys windows, releases the grabs and repaints the strip, so the display has to be
// open still. The painter is a member and outlives this body.
MenuTracker::~MenuTracker()
{
    closeAll();
}

void MenuTracker::setMainMenu(const MenuModel& menu)
{
    // Replaced before the refresh, which looks the open paths up in the new model. The owner stays
    // set after menus close; refresh() then finds an empty stack and merely flushes.
    m_mainMenu = menu;
    if (m_owner == MenuOwner::MainMenu)
        refresh();
    redrawStrip();
}

void MenuTracker::setStatusMenu(const MenuModel* menu)
{
    // Null takes the menu away: items() then answers null for the status item, and refresh()
    // closes its open pop-ups.
    m_hasStatusMenu = menu != nullptr;
    m_statusMenu = menu ? *menu : MenuModel{};
    if (m_owner == MenuOwner::StatusItem)
        refresh();
}

// The list a path leads to, or null when an index is past the end. In the main menu, {2, 0} is the
// submenu of the first item under the third title; an empty path is the top list, which is how the
// status menu's root is named. The pointer reaches into the stored model, so it must not be kept
// across setMainMenu() or setStatusMenu().
const std::vector<MenuItemModel>* MenuTracker::items(const MenuPath& path) const
{
    const std::vector<MenuItemModel>* list = m_owner == MenuOwner::MainMenu
                                                 ? &m_mainMenu.items
                                                 : (m_hasStatusMenu ? &m_statusMenu.items : nullptr);
    for (size_t index : path) {
        if (!list || index >= list->size())
            return nullptr;
        list = &(*list)[index].submenu;
    }
    return list;
}

void MenuTracker::drawStrip(Window host, int width, Drawable into)
{
    // Pixels may go to another drawable, but the spans and the host recorded here still describe
    // the window.
    const Drawable target = into ? into : host;
    m_spans.clear();
    m_stripHost = host;
    m_stripWidth = width;
    m_painter.fill(target, 0, 0, width, kStripHeight - 1, kStripBackground);
    m_painter.fill(target, 0, kStripHeight - 1, width, 1, kStripLine);
    const int baseline = (kStripHeight - m_painter.lineHeight()) / 2 + m_painter.ascent();
    int x = kStripPadding;
    for (size_t i = 0; i < m_mainMenu.items.size(); ++i) {
        const MenuItemModel& item = m_mainMenu.items[i];
        const int titleWidth = m_painter.textWidth(item.title) + 2 * kTitlePadding;
        // A title is lit as open only in the window its menu was opened from, and hovering lights
        // one only while no menu is open.
        const bool open = m_host == host && m_stripIndex == static_cast<int>(i) && isOpen();
        const bool hovered = !isOpen() && m_hoverIndex == static_cast<int>(i) && item.enabled;
        if (open || hovered)
            m_painter.fill(target, x, 0, titleWidth, kStripHeight - 1, kTitleHighlight);
        m_painter.text(target, x + kTitlePadding, baseline, item.title,
                       open           ? kHighlightedText
                       : item.enabled ? kText
                                      : kDisabledText);
        // One span per title, disabled ones included, so span and item indexes agree. Spans are
        // half-open: a 40-pixel first title gives {8, 64}, and the next one starts at 64 without
        // sharing a pixel.
        m_spans.push_back({x, x + titleWidth});
        x += titleWidth;
    }
}

// Uses the spans of the last drawing. A disabled title answers -1 just as the empty strip does, so
// callers cannot open it.
int MenuTracker::stripTitleAt(int x) const
{
    for (size_t i = 0; i < m_spans.size(); ++i)
        if (x >= m_spans[i].left && x < m_spans[i].right)
            return m_mainMenu.items[i].enabled ? static_cast<int>(i) : -1;
    return -1;
}

int MenuTracker::stripTitleAtRoot(int rootX, int rootY) const
{
    if (!m_host)
        return -1;
    int x = 0, y = 0;
    Window child = 0;
    // While the pointer is grabbed, events are relative to the grabbing pop-up, so the strip is
    // tested from root coordinates.
    XTranslateCoordinates(m_c.dpy, m_c.root, m_host, rootX, rootY, &x, &y, &child);
    return y >= 0 && y < kStripHeight ? stripTitleAt(x) : -1;
}

void MenuTracker::redrawStrip()
{
    // Nothing is drawn until openFromStrip() has recorded a host and its width.
    if (m_host && m_hostWidth > 0)
        drawStrip(m_host, m_hostWidth);
}

void MenuTracker::openFromStrip(Window host, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_mainMenu.items.size())
        return;
    // Comes before the fields below are set: closing resets m_stripIndex and repaints the strip of
    // the previous host.
    closeAll();
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_c.dpy, host, &attributes);
    m_host = host;
    m_hostWidth = attributes.width;
    m_stripIndex = index;
    m_owner = MenuOwner::MainMenu;
    // The release of the click that opens the menu must not close it again; the ButtonRelease case
    // uses the flag up. Openings without a click clear it after this call.
    m_releaseKeepsOpen = true;
    // The title's rectangle on the root window.
    const Span span = m_spans.size() > size_t(index) ? m_spans[index] : Span{};
    XRect title{0, 0, span.right - span.left, kStripHeight};
    Window child = 0;
    // Pop-ups are children of the root window, so their anchors are in root coordinates.
    XTranslateCoordinates(m_c.dpy, host, m_c.root, span.left, 0, &title.x, &title.y, &child);
    open(MenuOwner::MainMenu, {static_cast<size_t>(index)}, title, PopupSide::Underneath);
    // After open(), because drawStrip() lights the title only when a menu is open.
    redrawStrip();
}

void MenuTracker::openStatusMenu(const XRect& icon)
{
    closeAll();
    if (!m_hasStatusMenu)
        return;
    // Has to be set before open(), whose layout finds the items by owner.
    m_owner = MenuOwner::StatusItem;
    m_releaseKeepsOpen = true;
    open(MenuOwner::StatusItem, {}, icon, PopupSide::Underneath);
}

void MenuTracker::place(Popup& popup)
{
    // The size must be known before a side can be picked. The root's size is then asked for each
    // time, so a changed screen is taken into account.
    layout(popup);
    XWindowAttributes root{};
    XGetWindowAttributes(m_c.dpy, m_c.root, &root);
    const XRect at =
        placePopup(popup.anchor, popup.side, popup.width, popup.height, {0, 0, root.width, root.height});
    popup.x = at.x;
    popup.y = at.y;
}

void MenuTracker::open(MenuOwner owner, MenuPath path, const XRect& anchor, PopupSide side)
{
    // Posted with a copy of the path, before the path is moved into the pop-up.
    if (m_c.sink)
        m_c.sink->post(MenuOpenEvent{owner, path});
    Popup popup;
    popup.path = std::move(path);
    popup.anchor = anchor;
    popup.side = side;
    place(popup);

    XSetWindowAttributes attributes{};
    // Keeps the window manager from decorating or moving the window, which has to stay exactly at
    // the computed place for hit() to be right.
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.colormap = m_c.colormap;
    // Given explicitly because the default border is copied from the parent, which fails with
    // BadMatch when the root has another depth.
    attributes.border_pixel = 0;
    attributes.background_pixel = kMenuBackground;
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    popup.xwin = XCreateWindow(m_c.dpy, m_c.root, popup.x, popup.y, static_cast<unsigned>(popup.width),
                               static_cast<unsigned>(popup.height), 0, 24, InputOutput, m_c.visual,
                               CWOverrideRedirect | CWSaveUnder | CWColormap | CWBorderPixel | CWBackPixel |
                                   CWEventMask,
                               &attributes);
    // Mapped before the grabs below, since X refuses a grab on a window that is not viewable.
    XMapRaised(m_c.dpy, popup.xwin);
    const bool first = m_popups.empty();
    m_popups.push_back(std::move(popup));
    if (first) {
        const Window grab = m_popups.front().xwin;
        // The root menu's window holds the grabs for the whole stack, so submenus take none. With
        // owner_events False each grabbed event is reported to this window, whichever pop-up is
        // under the pointer; that is why hit() works with root coordinates.
        XGrabPointer(m_c.dpy, grab, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XGrabKeyboard(m_c.dpy, grab, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    }
    XFlush(m_c.dpy);
}

void MenuTracker::layout(Popup& popup)
{
    // `tops` gets one entry per item plus the end of the last, so each row's height is the
    // difference to the next entry. With 20-pixel items, an item, a separator and an item give 4,
    // 24, 33, 53 and a height of 57.
    popup.tops.clear();
    const std::vector<MenuItemModel>* list = items(popup.path);
    const int itemHeight = m_painter.lineHeight() + 8;
    int y = kMenuPadding;
    int width = kMinimumWidth;
    if (list)
        for (const MenuItemModel& item : *list) {
            popup.tops.push_back(y);
            y += item.separator ? kSeparatorHeight : itemHeight;
            const std::string hint = keyEquivalentHint(item);
            const int extra = !hint.empty()          ? kHintGap + m_painter.textWidth(hint)
                              : item.submenu.empty() ? 0
                                                     : kHintGap;
            // The widest row decides: a 60-pixel title with a 40-pixel hint needs 22 + 60 + 28 +
            // 40 + 14 = 164. A submenu item without a hint reserves the gap for its arrow.
            width = std::max(width, kCheckColumn + m_painter.textWidth(item.title) + extra + kRightPadding);
        }
    popup.tops.push_back(y);
    popup.width = width;
    popup.height = y + kMenuPadding;
    // After a refresh the list may be shorter; openChild() and choose() index it with the
    // highlight unchecked, so it must not point past the end.
    if (list && popup.highlighted >= static_cast<int>(list->size()))
        popup.highlighted = -1;
}

// Relies on layout() having run for the same list, as it reads one top per item.
void MenuTracker::draw(const Popup& popup) const
{
    const std::vector<MenuItemModel>* list = items(popup.path);
    m_painter.fill(popup.xwin, 0, 0, popup.width, popup.height, kMenuBackground);
    if (list) {
        const int itemHeight = m_painter.lineHeight() + 8;
        for (size_t i = 0; i < list->size(); ++i) {
            const MenuItemModel& item = (*list)[i];
            const int top = popup.tops[i];
            if (item.separator) {
                // Nine pixels leave four above and four below the line; it is inset by one to keep
                // clear of the border.
                m_painter.fill(popup.xwin, 1, top + kSeparatorHeight / 2, popup.width - 2, 1, kSeparator);
                continue;
            }
            // A refresh can disable the item under the highlight, so being highlighted alone does
            // not light it.
            const bool lit = popup.highlighted == static_cast<int>(i) && item.enabled;
            if (lit)
                m_painter.fill(popup.xwin, 1, top, popup.width - 2, itemHeight, kHighlight);
            const uint32_t ink = lit ? kHighlightedText : item.enabled ? kText : kDisabledText;
            // The 4 is half of the 8 pixels that itemHeight adds to the line.
            const int baseline = top + 4 + m_painter.ascent();
            if (item.checked)
                m_painter.text(popup.xwin, 6, baseline, "\u2713", ink);
            m_painter.text(popup.xwin, kCheckColumn, baseline, item.title, ink);
            // The submenu arrow takes the place of a key hint.
            const std::string hint = item.submenu.empty() ? keyEquivalentHint(item) : "\u25B8";
            // Right-aligned to end kRightPadding before the edge: in a 164-pixel menu a 40-pixel
            // hint starts at 110.
            if (!hint.empty())
                m_painter.text(popup.xwin, popup.width - kRightPadding + 4 - m_painter.textWidth(hint) - 4,
                               baseline, hint, lit ? kHighlightedText : kHintText);
        }
    }
    // A one-pixel border.
    m_painter.fill(popup.xwin, 0, 0, popup.width, 1, kMenuBorder);
    m_painter.fill(popup.xwin, 0, popup.height - 1, popup.width, 1, kMenuBorder);
    m_painter.fill(popup.xwin, 0, 0, 1, popup.height, kMenuBorder);
    m_painter.fill(popup.xwin, popup.width - 1, 0, 1, popup.height, kMenuBorder);
}

void MenuTracker::refresh()
{
    // Root first, because each submenu is anchored to a row of its parent's new position and size.
    for (size_t level = 0; level < m_popups.size(); ++level) {
        Popup& popup = m_popups[level];
        // The path no longer exists in the new model. Closing empties the vector being walked,
        // hence the return.
        if (!items(popup.path)) {
            closeAll();
            return;
        }
        // A new size is placed anew: a menu above its anchor keeps its bottom edge there, and a
        // submenu follows its item.
        if (level > 0)
            popup.anchor = row(m_popups[level - 1], popup.path.back());
        place(popup);
        XMoveResizeWindow(m_c.dpy, popup.xwin, popup.x, popup.y, static_cast<unsigned>(popup.width),
                          static_cast<unsigned>(popup.height));
        draw(popup);
    }
    XFlush(m_c.dpy);
}

void MenuTracker::closeFrom(size_t level)
{
    // Deepest first, so the entries below `level` and references to them stay valid.
    while (m_popups.size() > level) {
        XDestroyWindow(m_c.dpy, m_popups.back().xwin);
        m_popups.pop_back();
    }
    if (m_popups.empty()) {
        // The grabs go with the last pop-up, not before: the remaining menus depend on them.
        XUngrabPointer(m_c.dpy, CurrentTime);
        XUngrabKeyboard(m_c.dpy, CurrentTime);
        m_stripIndex = -1;
        // The pointer left the strip for the menus: no title is under it until it comes back.
        m_hoverIndex = -1;
        redrawStrip();
    }
    XFlush(m_c.dpy);
}

void MenuTracker::closeAll()
{
    // With nothing open this leaves the grabs, the hover and the strip alone.
    if (!m_popups.empty())
        closeFrom(0);
}

void MenuTracker::openChild(size_t level)
{
    Popup& parent = m_popups[level];
    const std::vector<MenuItemModel>* list = items(parent.path);
    if (!list || parent.highlighted < 0)
        return;
    const MenuItemModel& item = (*list)[static_cast<size_t>(parent.highlighted)];
    if (item.submenu.empty() || !item.enabled)
        return;
    MenuPath path = parent.path;
    path.push_back(static_cast<size_t>(parent.highlighted));
    // The same submenu is already open: leaving it avoids a flicker, a second MenuOpenEvent and
    // the loss of what is open below it.
    if (m_popups.size() > level + 1 && m_popups[level + 1].path == path)
        return;
    // `parent` survives this, as only deeper entries go, and row() is read before open() pushes
    // the new one; it must not be used after that.
    closeFrom(level + 1);
    open(m_owner, path, row(parent, path.back()), PopupSide::Beside);
}

// In root coordinates, ready to be a submenu's anchor. An index without a row gives the whole
// pop-up instead. For a pop-up at x 100 that is 164 wide, the row spans 102 to 262, so a submenu
// to its right overlaps the last two pixels.
XRect MenuTracker::row(const Popup& popup, size_t index) const
{
    // Less the two pixels of the pop-up's edge that a submenu covers.
    if (index + 1 >= popup.tops.size())
        return {popup.x + 2, popup.y, popup.width - 4, popup.height};
    return {popup.x + 2, popup.y + popup.tops[index], popup.width - 4,
            popup.tops[index + 1] - popup.tops[index]};
}

void MenuTracker::choose(size_t level)
{
    Popup& popup = m_popups[level];
    const std::vector<MenuItemModel>* list = items(popup.path);
    if (!list || popup.highlighted < 0)
        return;
    const MenuItemModel& item = (*list)[static_cast<size_t>(popup.highlighted)];
    if (!selectable(item))
        return;
    if (!item.submenu.empty()) {
        // If the submenu did not open, move() finds no such level and does nothing.
        openChild(level);
        move(level + 1, 1);
        return;
    }
    MenuPath path = popup.path;
    path.push_back(static_cast<size_t>(popup.highlighted));
    // Owner and path are copied out first, since closing destroys the pop-up. The event is posted
    // last, when the grabs are already released.
    const MenuOwner owner = m_owner;
    closeAll();
    if (m_c.sink)
        m_c.sink->post(MenuItemChosenEvent{owner, std::move(path)});
}

// Steps the highlight by 1 or -1, wrapping round and passing over separators and disabled items.
void MenuTracker::move(size_t level, int step)
{
    if (level >= m_popups.size())
        return;
    Popup& popup = m_popups[level];
    const std::vector<MenuItemModel>* list = items(popup.path);
    if (!list || list->empty())
        return;
    const int count = static_cast<int>(list->size());
    int at = popup.highlighted;
    for (int tries = 0; tries < count; ++tries) {
        // From no highlight, down starts at the first item and up at the last. Adding `count`
        // keeps the remainder positive: with five items, up from 0 gives (0 - 1 + 5) % 5 = 4.
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        // At most one full round is made, so a menu with nothing selectable keeps its highlight as
        // it was and the loop ends.
        if (selectable((*list)[static_cast<size_t>(at)])) {
            popup.highlighted = at;
            break;
        }
    }
    draw(popup);
}

void MenuTracker::switchStripMenu(int step)
{
    if (m_owner != MenuOwner::MainMenu || !m_host || m_mainMenu.items.empty())
        return;
    const int count = static_cast<int>(m_mainMenu.items.size());
    // Read before openFromStrip(), which resets it by closing. With no other title enabled the
    // round ends where it began and reopens that menu.
    int at = m_stripIndex;
    for (int tries = 0; tries < count; ++tries) {
        at = (at + step + count) % count;
        if (m_mainMenu.items[static_cast<size_t>(at)].enabled)
            break;
    }
    const Window host = m_host;
    openFromStrip(host, at);
    // openFromStrip() set the flag for a click, but a key brought this menu up, so there is no
    // release to let pass.
    m_releaseKeepsOpen = false;
}

bool MenuTracker::hit(int rootX, int rootY, size_t& level, int& item) const
{
    // Deepest first: a submenu lies over the edge of its parent and has to win there.
    for (size_t i = m_popups.size(); i-- > 0;) {
        const Popup& popup = m_popups[i];
        if (rootX < popup.x || rootX >= popup.x + popup.width || rootY < popup.y ||
            rootY >= popup.y + popup.height)
            continue;
        level = i;
        // Stays -1 over the padding, though the pop-up is still hit. A separator does give its
        // index, so callers check for themselves what may be lit or chosen.
        item = -1;
        const int y = rootY - popup.y;
        for (size_t k = 0; k + 1 < popup.tops.size(); ++k)
            if (y >= popup.tops[k] && y < popup.tops[k + 1])
                item = static_cast<int>(k);
        return true;
    }
    return false;
}

void MenuTracker::openFromKeyboard(Window host, int index)
{
    openFromStrip(host, index);
    // Cleared after the opening, which sets it. The first selectable item is then highlighted so
    // that Return works at once; if nothing opened, move() ignores the missing level.
    m_releaseKeepsOpen = false;
    move(0, 1);
}

// True only when a key opened a menu. Before the first drawStrip() there is no host, and each
// event passes.
bool MenuTracker::handleStrip(const XEvent& event)
{
    if (!m_stripHost || event.xany.window != m_stripHost)
        return false;
    switch (event.type) {
    case MotionNotify:
    case LeaveNotify: {
        // Leaving the window counts as being off the strip, which clears the hover.
        const bool over =
            event.type == MotionNotify && event.xmotion.y >= 0 && event.xmotion.y < kStripHeight;
        const int title = over ? stripTitleAt(event.xmotion.x) : -1;
        if (title != m_hoverIndex) {
            m_hoverIndex = title;
            drawStrip(m_stripHost, m_stripWidth);
        }
        return false; // the window sees the pointer too
    }
    case KeyPress: {
        XKeyEvent copy = event.xkey;
        // Index 0 is the key's unshifted keysym, so Shift or Caps Lock does not change the match.
        const KeySym keysym = XLookupKeysym(&copy, 0);
        // Caps Lock and Num Lock are left out, so they do not stop F10 or Alt with a letter from
        // working.
        const unsigned modifiers = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        int title = -1;
        if (keysym == XK_F10 && modifiers == 0) {
            for (size_t i = 0; i < m_mainMenu.items.size() && title < 0; ++i)
                if (m_mainMenu.items[i].enabled)
                    title = static_cast<int>(i);
        } else if (modifiers == Mod1Mask && keysym < 0x80 && std::isalnum(static_cast<int>(keysym))) {
            // Alt with a title's first letter opens that menu.
            const int letter = std::tolower(static_cast<int>(keysym));
            // When several enabled titles share the letter, the leftmost one opens.
            for (size_t i = 0; i < m_mainMenu.items.size() && title < 0; ++i) {
                const MenuItemModel& item = m_mainMenu.items[i];
                if (item.enabled && !item.title.empty() &&
                    std::tolower(static_cast<unsigned char>(item.title[0])) == letter)
                    title = static_cast<int>(i);
            }
        }
        if (title < 0)
            return false;
        // The menu is anchored to its title's span, so the strip has to be measured first.
        if (m_spans.empty())
            drawStrip(m_stripHost, m_stripWidth);
        openFromKeyboard(m_stripHost, title);
        return true;
    }
    default:
        return false;
    }
}

// True means the event is used up here; false leaves it to the caller. While menus are open, key
// presses and pointer events are used up, even those that change nothing.
bool MenuTracker::handle(const XEvent& event)
{
    if (m_popups.empty())
        return handleStrip(event);
    // A modifier let go while the menus are open (the Alt of Alt+letter) belongs to the window
    // they were opened from, which would otherwise keep it held; other keys stay with the menus.
    if (event.type == KeyRelease && m_host) {
        XKeyEvent copy = event.xkey;
        const bool modifier = IsModifierKey(XLookupKeysym(&copy, 0));
        // A release already addressed to the host passes on if it is a modifier's. This also keeps
        // a forwarded one from being forwarded again should it come back here.
        if (event.xkey.window == m_host)
            return !modifier;
        if (modifier) {
            XEvent forwarded = event;
            // The keyboard grab addressed the release to the pop-up, so the copy is readdressed to
            // the window.
            forwarded.xkey.window = m_host;
            m_c.handle(forwarded);
            return true;
        }
    }
    switch (event.type) {
    case Expose:
        for (const Popup& popup : m_popups)
            if (popup.xwin == event.xexpose.window) {
                // A count above zero announces more exposures; the pop-up is painted whole, once,
                // at the last of them.
                if (event.xexpose.count == 0)
                    draw(popup);
                return true;
            }
        return false;
    case MotionNotify: {
        size_t level = 0;
        int item = -1;
        if (hit(event.xmotion.x_root, event.xmotion.y_root, level, item)) {
            Popup& popup = m_popups[level];
            const std::vector<MenuItemModel>* list = items(popup.path);
            // Separators, disabled items and the padding clear the highlight.
            const int lit = item >= 0 && list && selectable((*list)[static_cast<size_t>(item)]) ? item : -1;
            // Moving within the same row changes nothing, so coming back from a submenu to its own
            // item leaves it open.
            if (lit != popup.highlighted) {
                popup.highlighted = lit;
                closeFrom(level + 1);
                draw(popup);
                // Last, because opening pushes onto the stack that `popup` refers into.
                if (lit >= 0)
                    openChild(level);
            }
        } else {
            const int title = stripTitleAtRoot(event.xmotion.x_root, event.xmotion.y_root);
            if (title >= 0 && title != m_stripIndex && m_owner == MenuOwner::MainMenu) {
                // Sliding to another title keeps the state of the button: still true during the
                // opening press, so its release leaves the menu open, and false once that release
                // has come.
                const bool keep = m_releaseKeepsOpen;
                openFromStrip(m_host, title);
                m_releaseKeepsOpen = keep;
            }
        }
        return true;
    }
    case ButtonPress: {
        size_t level = 0;
        int item = -1;
        // A press inside a menu does nothing by itself; the release chooses.
        if (hit(event.xbutton.x_root, event.xbutton.y_root, level, item))
            return true;
        const int title = stripTitleAtRoot(event.xbutton.x_root, event.xbutton.y_root);
        // A press on another title switches to it, while one on the open title or anywhere else
        // closes the menus.
        if (title >= 0 && title != m_stripIndex)
            openFromStrip(m_host, title);
        else
            closeAll();
        return true;
    }
    case ButtonRelease: {
        // Only the first release after a click that opened a menu is spared. Later ones outside
        // the menus and the strip's enabled titles close everything.
        const bool keep = m_releaseKeepsOpen;
        m_releaseKeepsOpen = false;
        size_t level = 0;
        int item = -1;
        if (hit(event.xbutton.x_root, event.xbutton.y_root, level, item)) {
            // Only a lit item is chosen, so releasing over a separator or a disabled item leaves
            // the menu open.
            if (item >= 0 && m_popups[level].highlighted == item)
                choose(level);
        } else if (!keep && stripTitleAtRoot(event.xbutton.x_root, event.xbutton.y_root) < 0) {
            closeAll();
        }
        return true;
    }
    case KeyPress: {
        XKeyEvent copy = event.xkey;
        const KeySym keysym = XLookupKeysym(&copy, 0);
        // Keys act on the deepest menu. The stack is not empty here, as handle() returned early
        // otherwise.
        const size_t last = m_popups.size() - 1;
        switch (keysym) {
        case XK_Up:
            move(last, -1);
            break;
        case XK_Down:
            move(last, 1);
            break;
        case XK_Right: {
            const std::vector<MenuItemModel>* list = items(m_popups[last].path);
            const int lit = m_popups[last].highlighted;
            // Right enters the highlighted item's submenu, or else goes on to the next title's
            // menu.
            if (list && lit >= 0 && !(*list)[static_cast<size_t>(lit)].submenu.empty()) {
                openChild(last);
                move(last + 1, 1);
            } else {
                switchStripMenu(1);
            }
            break;
        }
        case XK_Left:
            // Left steps out of a submenu, and from the root menu goes to the previous title's.
            if (last > 0)
                closeFrom(last);
            else
                switchStripMenu(-1);
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            choose(last);
            break;
        case XK_Escape:
            // Escape closes one level; at the root that ends tracking and releases the grabs.
            closeFrom(last);
            break;
        default:
            break;
        }
        return true;
    }
    // Used up so that the window underneath does not react to keys and crossings that belong to
    // the menus.
    case KeyRelease:
    case EnterNotify:
    case LeaveNotify:
        return true;
    default:
        return false;
    }
}

} // namespace orvo::platform::x11
