// Input: the pointer's clicks, drags, wheel and cursors, keys through the layouts and the input
// method, and the keyboard layout the services read.
#include "backend/X11DisplayTestSupport.h"

#include <Carbon/Carbon.h>
#include <CoreFoundation/CFData.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <OrvoPlatform/KeyboardLayoutSource.h>

#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace x11_test;
using orvo::platform::headless::HeadlessDisplay;

// Events that a round trip read into Xlib's queue are not on the socket any more: the loop must
// handle them before it sleeps, though nothing wakes it.
TEST_F(X11DisplayTest, EventsReadDuringARoundTripAreHandledBeforeTheSleep)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Queued"});
    pointAt(peer, 30, 50);
    settle();
    m_sink.events.clear();

    button(1, true), button(1, false);
    XSync(m_driver, False);
    XSync(m_display->connection(), False); // reads the clicks into the queue
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, true);
    EXPECT_EQ(take<MouseEvent>().size(), 2u);
}

TEST_F(X11DisplayTest, ClicksDoubleClicksDragsAndTheWheel)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Mouse"});
    pointAt(peer, 30, 50);
    settle();
    m_sink.events.clear();

    // Two quick clicks on one spot, then one far off; right button.
    button(1, true), button(1, false), button(1, true), button(1, false);
    pointAt(peer, 200, 150);
    button(1, true), button(1, false);
    button(3, true), button(3, false);
    ASSERT_TRUE(runUntilSome<MouseEvent>(9));
    std::vector<MouseEvent> clicks;
    for (const MouseEvent& e : take<MouseEvent>())
        if (e.type == MouseEvent::Type::Down || e.type == MouseEvent::Type::Up)
            clicks.push_back(e);
    ASSERT_EQ(clicks.size(), 8u);
    const int counts[] = {1, 1, 2, 2, 1, 1, 1, 1};
    const int buttons[] = {0, 0, 0, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_EQ(clicks[i].type, i % 2 ? MouseEvent::Type::Up : MouseEvent::Type::Down) << i;
        EXPECT_EQ(clicks[i].clickCount, counts[i]) << i;
        EXPECT_EQ(clicks[i].button, buttons[i]) << i;
        EXPECT_EQ(clicks[i].window, peer.id());
    }
    // From the content's bottom left, y up.
    EXPECT_EQ(clicks[0].location.x, 30);
    EXPECT_EQ(clicks[0].location.y, 200 - 50);

    // A press, a move and a release: a drag; the move without a button: a move.
    button(1, true);
    pointAt(peer, 220, 160);
    button(1, false);
    pointAt(peer, 230, 170);
    ASSERT_TRUE(runUntilSome<MouseEvent>(4));
    std::vector<MouseEvent::Type> types;
    for (const MouseEvent& e : take<MouseEvent>())
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<MouseEvent::Type>{MouseEvent::Type::Down, MouseEvent::Type::Dragged,
                                                    MouseEvent::Type::Up, MouseEvent::Type::Moved}));

    // Wheel buttons up, down, left, right.
    for (unsigned wheel : {4u, 5u, 6u, 7u})
        button(wheel, true), button(wheel, false);
    ASSERT_TRUE(runUntilSome<WheelEvent>(4));
    const std::vector<WheelEvent> wheels = take<WheelEvent>();
    ASSERT_EQ(wheels.size(), 4u);
    const double deltas[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(wheels[i].deltaX, deltas[i][0]) << i;
        EXPECT_EQ(wheels[i].deltaY, deltas[i][1]) << i;
        EXPECT_EQ(wheels[i].location.x, 230);
    }

    // Leaving the window and coming back.
    XTestFakeMotionEvent(m_driver, 0, 5, 5, 0);
    pointAt(peer, 10, 10);
    ASSERT_TRUE(runUntilSome<MouseEvent>(3));
    types.clear();
    for (const MouseEvent& e : take<MouseEvent>())
        types.push_back(e.type);
    EXPECT_EQ(types.front(), MouseEvent::Type::Exited);
    EXPECT_NE(std::find(types.begin(), types.end(), MouseEvent::Type::Entered), types.end());
}

// Presses count up within NSEvent's double-click interval, by the server's time stamps, on about
// the same spot with the same button; each release carries its press's count.
TEST_F(X11DisplayTest, PressesCountUpWithinTheDoubleClickInterval)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Clicks"});
    const struct {
        Time after; // milliseconds after the press before
        int dx;     // pixels right of the first press
        unsigned button;
        int count;
    } cases[] = {
        {0, 0, Button1, 1},    {450, 0, Button1, 2},  {490, 2, Button1, 3},  {510, 2, Button1, 1},
        {100, 20, Button1, 1}, {100, 20, Button3, 1}, {100, 20, Button1, 1},
    };
    const Time start = 100000;
    Time now = start;
    m_sink.events.clear();
    for (const auto& c : cases) {
        now += c.after;
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            XButtonEvent& b = event.xbutton;
            b.type = type;
            b.window = xwindow(peer);
            b.root = DefaultRootWindow(m_driver);
            b.time = now;
            b.x = 30 + c.dx;
            b.y = 50;
            b.x_root = 300 + c.dx;
            b.y_root = 400;
            b.button = c.button;
            b.state = type == ButtonRelease ? Button1Mask : 0;
            b.same_screen = True;
            XSendEvent(m_driver, xwindow(peer), False, ButtonPressMask | ButtonReleaseMask, &event);
        }
    }
    ASSERT_TRUE(runUntilSome<MouseEvent>(2 * std::size(cases)));
    std::vector<int> counts;
    for (const MouseEvent& e : take<MouseEvent>())
        if (e.type == MouseEvent::Type::Down || e.type == MouseEvent::Type::Up)
            counts.push_back(e.clickCount);
    std::vector<int> expected;
    for (const auto& c : cases)
        expected.insert(expected.end(), {c.count, c.count});
    EXPECT_EQ(counts, expected);
}

TEST_F(X11DisplayTest, CursorsAreSetOnEveryWindowAndCanBeHidden)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Cursor"});
    pointAt(peer, 50, 50);
    settle();
    // What the server shows under the pointer: the cursor's image, with a serial per cursor.
    auto shown = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(m_driver);
        std::pair<unsigned long, bool> seen{image->cursor_serial, false};
        for (int i = 0; i < image->width * image->height; ++i)
            seen.second |= (image->pixels[i] >> 24) != 0;
        XFree(image);
        return seen;
    };
    const auto arrow = shown();
    m_display->setCursor({"IBeamCursor", 0, 0, {}});
    settle();
    const auto beam = shown();
    EXPECT_NE(beam.first, arrow.first);
    EXPECT_TRUE(beam.second);
    m_display->setCursor({"hidden", 0, 0, {}});
    settle();
    EXPECT_FALSE(shown().second); // nothing to see
    // A window made later takes the cursor in force.
    m_display->setCursor({"IBeamCursor", 0, 0, {}});
    WindowPeer& later = show({{{500, 100}, {300, 200}}, kTitled, 0, "Later"});
    pointAt(later, 50, 50);
    settle();
    EXPECT_EQ(shown().first, beam.first);
}

TEST_F(X11DisplayTest, KeysFollowTheLayoutAndKeepTheirPosition)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Keys"});
    focus(peer);
    settle();
    // X keycodes: evdev numbers plus 8.
    constexpr unsigned kQ = 24, k2 = 11, kReturn = 36, kShiftL = 50, kControlL = 37;
    const struct {
        const char* layout;
        unsigned keycode;
        bool shift;
        uint16_t virtualKey;
        const char* characters;
    } cases[] = {
        {"us", kQ, false, 0x0C, "q"},       {"us", kQ, true, 0x0C, "Q"},        {"us", k2, false, 0x13, "2"},
        {"fr", kQ, false, 0x0C, "a"},       {"fr", kQ, true, 0x0C, "A"},        {"fr", k2, false, 0x13, "é"},
        {"fr", kReturn, false, 0x24, "\r"}, {"us", kReturn, false, 0x24, "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.characters);
        if (!setLayout(c.layout))
            GTEST_SKIP() << "setxkbmap cannot set the layout " << c.layout;
        settle();
        m_sink.events.clear();
        if (c.shift)
            key(kShiftL, true);
        key(c.keycode, true);
        key(c.keycode, false);
        if (c.shift)
            key(kShiftL, false);
        ASSERT_TRUE(runUntilSome<KeyEvent>(c.shift ? 4 : 2));
        std::vector<KeyEvent> keys = take<KeyEvent>();
        if (c.shift) {
            EXPECT_EQ(keys.front().type, KeyEvent::Type::FlagsChanged);
            EXPECT_EQ(keys.front().keyCode, 0x38);
            EXPECT_EQ(keys.front().modifierFlags, 1ul << 17);
            EXPECT_EQ(keys.back().type, KeyEvent::Type::FlagsChanged);
            EXPECT_EQ(keys.back().modifierFlags, 0ul);
            keys = {keys[1], keys[2]};
        }
        ASSERT_EQ(keys.size(), 2u);
        for (const KeyEvent& k : keys) {
            EXPECT_EQ(k.window, peer.id());
            EXPECT_EQ(k.keyCode, c.virtualKey);
            EXPECT_EQ(k.characters, c.characters);
            EXPECT_EQ(k.charactersIgnoringModifiers, c.characters);
            EXPECT_EQ(k.modifierFlags, c.shift ? 1ul << 17 : 0ul);
            EXPECT_FALSE(k.isRepeat);
        }
        EXPECT_EQ(keys[0].type, KeyEvent::Type::Down);
        EXPECT_EQ(keys[1].type, KeyEvent::Type::Up);
    }
    setLayout("us");
    settle();
    m_sink.events.clear();

    // Control with a key: Control held; the plain character without it. A second press without a
    // release (as the server repeats a held key) is a repeat.
    key(kControlL, true);
    key(kQ, true);
    settle();
    XEvent repeat{};
    repeat.xkey.type = KeyPress;
    repeat.xkey.window = xwindow(peer);
    repeat.xkey.root = DefaultRootWindow(m_driver);
    repeat.xkey.keycode = kQ;
    repeat.xkey.state = ControlMask;
    repeat.xkey.same_screen = True;
    XSendEvent(m_driver, xwindow(peer), False, KeyPressMask, &repeat);
    settle();
    key(kQ, false);
    key(kControlL, false);
    ASSERT_TRUE(runUntilSome<KeyEvent>(5));
    const std::vector<KeyEvent> keys = take<KeyEvent>();
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[1].modifierFlags, 1ul << 18);
    EXPECT_EQ(keys[1].charactersIgnoringModifiers, "q");
    EXPECT_FALSE(keys[1].isRepeat);
    EXPECT_TRUE(keys[2].isRepeat);
    EXPECT_EQ(keys[3].type, KeyEvent::Type::Up);
}

// The keys that mean their position (cursor, editing and function keys, Backspace, Shift+Tab, the
// keypad's Enter) reach the framework as on the headless display: the same key code, characters
// and modifier flags, Shift kept.
TEST_F(X11DisplayTest, KeysReachTheFrameworkAsOnTheHeadlessDisplay)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Keys"});
    focus(peer);
    setLayout("us");
    settle();
    struct Case {
        KeySym keysym;
        bool shift;
        uint16_t virtualKey;
        std::string characters;
    };
    std::vector<Case> cases = {
        {XK_Up, false, 0x7E, "\uF700"},     {XK_Down, false, 0x7D, "\uF701"},
        {XK_Left, false, 0x7B, "\uF702"},   {XK_Right, false, 0x7C, "\uF703"},
        {XK_Up, true, 0x7E, "\uF700"},      {XK_Insert, false, 0x72, "\uF727"},
        {XK_Delete, false, 0x75, "\uF728"}, {XK_Home, false, 0x73, "\uF729"},
        {XK_End, false, 0x77, "\uF72B"},    {XK_Prior, false, 0x74, "\uF72C"},
        {XK_Next, false, 0x79, "\uF72D"},   {XK_Tab, true, 0x30, "\x19"},
        {XK_Tab, false, 0x30, "\t"},        {XK_KP_Enter, false, 0x4C, "\x03"},
        {XK_Return, false, 0x24, "\r"},     {XK_BackSpace, false, 0x33, "\x7F"},
        {XK_Escape, false, 0x35, "\x1B"},   {XK_a, true, 0x00, "A"},
    };
    const uint16_t functionKeys[12] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61,
                                       0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F};
    for (int i = 0; i < 12; ++i) {
        const char16_t c = static_cast<char16_t>(0xF704 + i);
        const char utf8[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F)),
                             0};
        cases.push_back({static_cast<KeySym>(XK_F1 + i), false, functionKeys[i], utf8});
        cases.push_back({static_cast<KeySym>(XK_F1 + i), true, functionKeys[i], utf8});
    }

    constexpr unsigned kShiftL = 50;
    constexpr unsigned long kShift = 1ul << 17;
    std::vector<KeyEvent> headless;
    struct HandlerReset {
        ~HandlerReset() { setDisplayEventHandler(nullptr); }
    } reset;
    setDisplayEventHandler([&](const DisplayEvent& event) {
        if (const KeyEvent* key = std::get_if<KeyEvent>(&event))
            headless.push_back(*key);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(XKeysymToString(c.keysym)) + (c.shift ? " with Shift" : ""));
        const unsigned keycode = XKeysymToKeycode(m_driver, c.keysym);
        ASSERT_NE(keycode, 0u);
        m_sink.events.clear();
        if (c.shift)
            key(kShiftL, true);
        key(keycode, true);
        key(keycode, false);
        if (c.shift)
            key(kShiftL, false);
        ASSERT_TRUE(runUntilSome<KeyEvent>(c.shift ? 4 : 2));
        std::vector<KeyEvent> x11;
        for (const KeyEvent& k : take<KeyEvent>())
            if (k.type != KeyEvent::Type::FlagsChanged)
                x11.push_back(k);
        ASSERT_EQ(x11.size(), 2u);

        headless.clear();
        HeadlessDisplay::current().key(peer.id(), KeyEvent::Type::Down, c.virtualKey, c.shift ? kShift : 0);
        HeadlessDisplay::current().key(peer.id(), KeyEvent::Type::Up, c.virtualKey, c.shift ? kShift : 0);
        ASSERT_TRUE(runUntil([&] { return headless.size() >= 2; }));

        for (size_t i = 0; i < 2; ++i) {
            for (const KeyEvent* k : {&x11[i], &headless[i]}) {
                EXPECT_EQ(k->type, i == 0 ? KeyEvent::Type::Down : KeyEvent::Type::Up);
                EXPECT_EQ(k->keyCode, c.virtualKey);
                EXPECT_EQ(k->characters, c.characters);
                EXPECT_EQ(k->charactersIgnoringModifiers, c.characters);
                EXPECT_EQ(k->modifierFlags, c.shift ? kShift : 0ul);
            }
        }
    }
}

TEST_F(X11DisplayTest, DeadKeysComposeThroughTheInputMethod)
{
    WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Accents"});
    focus(peer);
    settle();
    if (!setLayout("fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layout fr";
    settle();
    m_sink.events.clear();
    // The circumflex (right of P), then E, twice: two presses of "ê", neither a repeat.
    constexpr unsigned kCircumflex = 34, kE = 26;
    for (int i = 0; i < 2; ++i)
        key(kCircumflex, true), key(kCircumflex, false), key(kE, true), key(kE, false);
    settle();
    std::vector<KeyEvent> typed;
    for (const KeyEvent& k : take<KeyEvent>())
        if (k.type == KeyEvent::Type::Down)
            typed.push_back(k);
    setLayout("us");
    ASSERT_EQ(typed.size(), 2u);
    for (const KeyEvent& k : typed) {
        EXPECT_EQ(k.characters, "\xC3\xAA");
        EXPECT_FALSE(k.isRepeat);
    }
}

// Keys typed at once after the first map, read in the same batch as the map (before the input
// method would have been opened after it), arrive, and a dead key among them composes.
TEST_F(X11DisplayTest, KeysTypedAtOnceAfterTheFirstMapArriveAndCompose)
{
    if (!setLayout("fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layout fr";
    m_peers.clear();
    m_display->stop();
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    m_peers.push_back(m_display->createWindow(1, {{{100, 100}, {300, 200}}, kTitled, 0, "Early"}));
    WindowPeer& peer = *m_peers.back();
    peer.setVisible(true);
    // Only the driver waits for the map: the back-end reads nothing until the keys are sent.
    const Window xwin = xwindow(peer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    XWindowAttributes attributes{};
    while (XGetWindowAttributes(m_driver, xwin, &attributes), attributes.map_state != IsViewable) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        usleep(1000);
    }
    XSetInputFocus(m_driver, xwin, RevertToParent, CurrentTime);
    constexpr unsigned kCircumflex = 34, kE = 26, kQ = 24; // Q types "a" in French
    key(kCircumflex, true), key(kCircumflex, false), key(kE, true), key(kE, false);
    key(kQ, true), key(kQ, false);
    XSync(m_driver, False);
    m_sink.events.clear();
    std::vector<KeyEvent> typed;
    EXPECT_TRUE(runUntil([&] {
        for (const KeyEvent& k : take<KeyEvent>())
            if (k.type == KeyEvent::Type::Down)
                typed.push_back(k);
        return typed.size() >= 2;
    }));
    setLayout("us");
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].characters, "\xC3\xAA");
    EXPECT_EQ(typed[1].characters, "a");
}

TEST_F(X11DisplayTest, TheKeyboardLayoutIsTheXKeyboardsCurrentGroup)
{
    // What the keyboard-layout services read is the installed back-end's layout: here, this one.
    static X11Display* s_layoutOf = nullptr;
    s_layoutOf = m_display.get();
    orvo::platform::services::setKeyboardLayoutSource([] { return s_layoutOf->keyboardLayout(); });
    struct RestoreSource {
        ~RestoreSource()
        {
            orvo::platform::services::setKeyboardLayoutSource([]() -> const KeyboardLayoutModel* {
                DisplayBackend* installed = installedDisplayBackend();
                return installed ? installed->keyboardLayout() : nullptr;
            });
        }
    } restore;
    auto typed = [](UInt16 key, UInt32 modifiers) {
        TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
        if (!source)
            return std::u16string(u"(none)");
        auto data =
            static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
        UInt32 dead = 0;
        UniChar units[4];
        UniCharCount count = 0;
        UCKeyTranslate(reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data)), key,
                       kUCKeyActionDown, modifiers, LMGetKbdType(), kUCKeyTranslateNoDeadKeysMask, &dead, 4,
                       &count, units);
        CFRelease(source);
        return std::u16string(units, units + count);
    };

    // Two groups, U.S. first; the layout follows the group the keyboard is locked to.
    if (!setLayout("us,fr"))
        GTEST_SKIP() << "setxkbmap cannot set the layouts us and fr";
    const struct {
        int group;
        UInt16 key;
        UInt32 modifiers;
        std::u16string typed;
    } cases[] = {
        {0, 0x0C, 0, u"q"},
        {0, 0x0C, kUCKeyModifierShift, u"Q"},
        {0, 0x13, kUCKeyModifierShift, u"@"},
        {0, 0x52, 0, u"0"}, // the keypad types digits
        {1, 0x0C, 0, u"a"},
        {1, 0x0C, kUCKeyModifierCapsLock, u"A"},
        {1, 0x00, 0, u"q"},
        {1, 0x13, 0, u"\u00E9"},
        {1, 0x13, kUCKeyModifierShift, u"2"},
        {1, 0x0E, kUCKeyModifierOption, u"\u20AC"}, // AltGr is Option
        {1, 0x2E, 0, u","},
        {1, 0x21, 0, u""}, // a dead key types nothing by itself
    };
    for (const auto& c : cases) {
        XkbLockGroup(m_driver, XkbUseCoreKbd, c.group);
        settle();
        const KeyboardLayoutModel* layout = m_display->keyboardLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(typed(c.key, c.modifiers), c.typed) << layout->localizedName << " key " << c.key;
    }
    XkbLockGroup(m_driver, XkbUseCoreKbd, 0);
    settle();
    EXPECT_STRNE(m_display->keyboardLayout()->localizedName, "");

    // A new mapping is described again: French alone.
    ASSERT_TRUE(setLayout("fr"));
    settle();
    EXPECT_EQ(typed(0x0C, 0), u"a");
    setLayout("us");
    settle();
    EXPECT_EQ(typed(0x0C, 0), u"q");
}

// The layout asked for before the input method is open (at start-up, from the keysyms) is the one
// the input method gives, for layouts with Latin-1, currency and dead keys and one of another script.
TEST_F(X11DisplayTest, TheKeyboardLayoutBeforeTheInputMethodIsTheOneThroughIt)
{
    const char* const layouts[] = {"us", "fr", "de", "gb", "es", "it", "us -variant intl", "ru"};
    for (const char* name : layouts) {
        SCOPED_TRACE(name);
        if (!setLayout(name))
            GTEST_SKIP() << "setxkbmap cannot set the layout " << name;
        m_peers.clear();
        m_display->stop();
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        settle();
        const KeyboardLayoutModel early = *m_display->keyboardLayout();

        // A key opens the input method; the same layout set again is described through it.
        WindowPeer& peer = show({{{100, 100}, {300, 200}}, kTitled, 0, "Layout"});
        focus(peer);
        settle();
        constexpr unsigned kShiftL = 50;
        key(kShiftL, true);
        key(kShiftL, false);
        settle();
        ASSERT_TRUE(setLayout(name));
        settle();
        const KeyboardLayoutModel& late = *m_display->keyboardLayout();
        EXPECT_STREQ(early.localizedName, late.localizedName);
        for (int k = 0; k < KeyboardLayoutModel::kKeyCount; ++k)
            for (int level = 0; level < KeyboardLayoutModel::kLevelCount; ++level)
                EXPECT_EQ(int(early.keys[k][level]), int(late.keys[k][level]))
                    << "key " << k << " level " << level;
    }
    setLayout("us");
    settle();
}

} // namespace
