#pragma once
// The menus of the X11 back-end, drawn by the layer with Xft in fontconfig's default sans font: the
// main menu's strip along the top of the main window, and pop-up menus (override-redirect windows,
// the pointer and keyboard grabbed while one is open) for the strip's menus, their submenus and the
// status item's menu.
//
// Opening a pop-up posts a MenuOpenEvent for its path; AppKit validates and updates the menu and
// calls setMainMenu or setStatusItem, and the open pop-ups then show the new model (a pop-up is drawn
// on its first expose, which comes after AppKit had its turn in the common case). The pointer moves
// the highlight, a release on an enabled item chooses it (a MenuItemChosenEvent), a press outside
// closes the menus. Keys: Up and Down move the highlight, Right opens a submenu or the strip's next
// menu, Left closes a submenu or opens the strip's menu before, Return chooses, Escape closes. On
// the strip's window, the title under the pointer is highlighted, F10 opens the first menu and Alt
// with a title's first letter opens that menu.
#include "X11Connection.h"

#include <X11/Xft/Xft.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::platform::x11 {

// The program's own dark palette, which what the back-end draws itself follows: the menus and the
// tray icon's tool tip look as the program's windows do.
namespace palette {
constexpr uint32_t kWindow = 0x1C1D21; // the windows' background
constexpr uint32_t kPanel = 0x26282E;  // panels, pop-ups, tool tips
constexpr uint32_t kBorder = 0x3A3D45; // their borders, separators
constexpr uint32_t kFace = 0x33363D;   // a control's face
constexpr uint32_t kFaceHover = 0x3D4048;
constexpr uint32_t kText = 0xE8E9EC;
constexpr uint32_t kTextSecondary = 0xA2A6AE;
constexpr uint32_t kTextDisabled = 0x6B6F78;
} // namespace palette

// fontconfig's start (reading its configuration and font caches, the one slow step of opening the
// menus' font) runs on a thread of its own from the first display opened, beside the rest of the
// program's start; waitForFontconfig, called before any Xft or fontconfig call of the layer, waits
// until it is done (fontconfig is safe to use from any thread once started). Both may be called
// any number of times; without a thread, fontconfig starts at the first font as it would anyway.
void startFontconfig();
void waitForFontconfig();

// Texts and fills drawn with Xft.
class MenuPainter {
public:
    explicit MenuPainter(X11Display::Impl& connection);
    ~MenuPainter();
    MenuPainter(const MenuPainter&) = delete;
    MenuPainter& operator=(const MenuPainter&) = delete;

    int textWidth(const std::string& text) const;
    int lineHeight() const;
    int ascent() const;
    void fill(Drawable drawable, int x, int y, int width, int height, uint32_t rgb) const;
    void text(Drawable drawable, int x, int baseline, const std::string& text, uint32_t rgb) const;

private:
    X11Display::Impl& m_c;
    XftFont* font() const;
    void ready() const; // fontconfig started: Xft may be called

    mutable XftFont* m_font = nullptr;
    mutable bool m_fontFailed = false;
    mutable bool m_ready = false;
};

// Where a pop-up opens against what opened it, its anchor (on the root window): Underneath, a
// menu of the strip or the tray icon, its top at the anchor's bottom and its left at the anchor's
// left; Beside, a submenu, its left at the anchor's right and its top at the anchor's top. One
// that does not fit the screen so opens on the other side: above the anchor (its bottom at the
// anchor's top, or at its bottom beside it), to the left (its right at the anchor's right edge
// underneath it, at its left edge beside it). It never covers its anchor, unless neither side has
// room: then it takes the larger, kept on the screen.
enum class PopupSide { Underneath, Beside };
XRect placePopup(const XRect& anchor, PopupSide side, int width, int height, const XRect& screen);

// The hint of an item's key equivalent as this desktop writes it: "Ctrl+Q", "Ctrl+Shift+S".
std::string keyEquivalentHint(const display::MenuItemModel& item);

class MenuTracker {
public:
    static constexpr int kStripHeight = 24;

    explicit MenuTracker(X11Display::Impl& connection);
    ~MenuTracker();

    void setMainMenu(const display::MenuModel& menu);
    void setStatusMenu(const display::MenuModel* menu);
    const display::MenuModel& mainMenu() const { return m_mainMenu; }
    MenuPainter& painter() { return m_painter; }

    // Draws the strip into the top kStripHeight pixels of `host`, remembering where its titles are.
    // `into`, when given, takes the pixels in the place of the window (a drawable of its depth).
    void drawStrip(Window host, int width, Drawable into = 0);
    // The strip title at x in the host window, -1 for none.
    int stripTitleAt(int x) const;
    // Opens the strip's menu `index` below its title in `host`, else above it.
    void openFromStrip(Window host, int index);
    // Opens the status item's menu below the icon's rectangle on the root window, else above it.
    void openStatusMenu(const XRect& icon);

    bool isOpen() const { return !m_popups.empty(); }
    // Handles an event of an open menu (input while the grab holds, exposes of its pop-ups); answers
    // whether it was one.
    bool handle(const XEvent& event);
    void closeAll();
    // The X window of the open pop-up at `level` (0 the first), 0 when there is none.
    Window popup(size_t level) const { return level < m_popups.size() ? m_popups[level].xwin : 0; }

private:
    struct Popup {
        display::MenuPath path;
        Window xwin = 0;
        XRect anchor; // what opened it, on the root window
        PopupSide side = PopupSide::Underneath;
        int x = 0, y = 0, width = 0, height = 0; // on the root window
        int highlighted = -1;
        std::vector<int> tops; // each item's top, and the bottom of the last
    };
    struct Span {
        int left = 0, right = 0;
    };

    const std::vector<display::MenuItemModel>* items(const display::MenuPath& path) const;
    void open(display::MenuOwner owner, display::MenuPath path, const XRect& anchor, PopupSide side);
    // Lays the pop-up out for its items and places it against its anchor.
    void place(Popup& popup);
    // The rectangle of item `index` of an open pop-up on the root window: a submenu's anchor.
    XRect row(const Popup& popup, size_t index) const;
    void openChild(size_t level);
    // Opens the strip's menu `index` from a key, its first item highlighted.
    void openFromKeyboard(Window host, int index);
    // Events of the strip's window while no menu is open: the hover highlight and the keys that
    // open a menu. Answers whether the event was used up.
    bool handleStrip(const XEvent& event);
    void layout(Popup& popup);
    void draw(const Popup& popup) const;
    void closeFrom(size_t level);
    void refresh();
    void choose(size_t level);
    void move(size_t level, int step);
    void switchStripMenu(int step);
    bool hit(int rootX, int rootY, size_t& level, int& item) const;
    int stripTitleAtRoot(int rootX, int rootY) const;
    void redrawStrip();

    X11Display::Impl& m_c;
    MenuPainter m_painter;
    display::MenuModel m_mainMenu;
    display::MenuModel m_statusMenu;
    bool m_hasStatusMenu = false;

    display::MenuOwner m_owner = display::MenuOwner::MainMenu;
    std::vector<Popup> m_popups;
    Window m_host = 0; // the window whose strip opened the menus, 0 for none
    int m_hostWidth = 0;
    int m_stripIndex = -1;
    Window m_stripHost = 0; // the window whose strip was drawn last, and its width
    int m_stripWidth = 0;
    int m_hoverIndex = -1; // the title under the pointer while no menu is open
    std::vector<Span> m_spans;
    bool m_releaseKeepsOpen = false; // the press that opened the menus has not been released yet
};

} // namespace orvo::platform::x11
