#pragma once
// A window of the X11 back-end: an X window, its back buffer and the image it is put through.
#include "X11Connection.h"

#include <deque>

namespace orvo::platform::x11 {

class X11Window final : public display::WindowPeer {
public:
    // The first re-check of a place asked for comes after kPlaceWait seconds, each further one
    // after twice the wait before, kPlaceTries in all.
    static constexpr double kPlaceWait = 0.25;
    static constexpr int kPlaceTries = 4;
    // How long a running window manager may take to handle a map (one that is starting takes a
    // while): until then the map is taken to wait in its queue.
    static constexpr double kMapWait = 2.0;
    // How long after the program asked to activate the window a window manager showing it is
    // taken for its answer, not the user's.
    static constexpr double kActivationWait = 1.0;
    X11Window(X11Display::Impl& connection, display::WindowId id,
              const display::WindowDescription& description);
    ~X11Window() override;

    display::Rect frame() const override { return m_frame; }
    display::Rect contentRect() const override { return m_frame; }
    void setFrame(const display::Rect& frame) override;
    void setTitle(const std::string& title) override;
    void setLevel(long level) override;
    // Shown, hidden or miniaturised, the window is placed by place().
    void setVisible(bool visible) override;
    bool isVisible() const override { return m_visible; }
    void invalidate(const display::PixelRect& area) override;
    // With MIT-SHM the back buffer is the segment the server reads: it is handed out only once the
    // server finished with the last image put from it.
    display::BackBuffer& backBuffer() override;
    void present(const display::PixelRect& area) override;
    // The back buffer's size, without waiting for the server.
    int32_t bufferWidth() const { return m_backBuffer.width; }
    int32_t bufferHeight() const { return m_backBuffer.height; }
    // Becoming key asks for the keyboard focus: the window manager through _NET_ACTIVE_WINDOW, and,
    // where none runs, the server directly (XSetInputFocus, once the window is mapped).
    void setKeyAndMain(bool key, bool main) override;
    // Iconified where a window manager runs, else unmapped; restoring maps it and asks for the
    // focus, as becoming key does.
    void setMiniaturized(bool miniaturized) override;

    Window xwindow() const { return m_xwin; }
    unsigned long styleMask() const { return m_styleMask; }
    // The height of the menu strip above the content (0 without one), and putting it there or not:
    // the content keeps its place and size, the X window grows upwards.
    int strip() const { return m_strip; }
    void setStrip(bool shown);
    // The X window's rectangle on the root window: the content and the strip above it.
    XRect xRect() const;
    XIC inputContext() const { return m_ic; }
    // Makes the window's input context once the connection has an input method.
    void openInputContext();
    void defineCursor(Cursor cursor);

    // A notice that the window moved or was resized. Its position is never taken: after
    // reparenting it is relative to the window manager's frame, and a synthetic one may come from
    // any client; where the window is, is asked from the server. The size is taken from a real
    // notice that answers the latest resize asked for, not from an earlier one still queued.
    void configured(const XConfigureEvent& notice);
    void exposed(const display::PixelRect& area);
    // Puts the window where what AppKit wants of it and what the server says now call for:
    //   shown:        mapped, in the Normal state;
    //   hidden:       withdrawn where a tray holds the icon or no window manager runs, else iconic
    //                 in the task list (X11Display::Impl::hidesToTaskList);
    //   miniaturised: iconic where a window manager runs, else unmapped.
    // It runs again at each change of what it reads (the window's map, reparent and WM_STATE
    // notices, the tray icon held or let go, a window manager that came or went), and a short
    // while after a request that did not get there yet: a window manager may drop a request, or
    // answer it in a way of its own, and no notice is waited for. A shown window that another
    // client unmapped is mapped again only when AppKit asks (`asked`: it is ordered front), not
    // at the unmap: a window manager iconifying it unmaps it too.
    void place(bool asked);
    // The window was mapped: answers whether that was the user bringing a hidden one back from
    // the task list (once it got there). A miniaturised one brought back posts that it was
    // restored.
    bool mapped();
    // WM_STATE changed: a window the window manager iconified posts that it was miniaturised.
    // Answers whether the window manager showed a window hidden in the task list again: the user
    // bringing it back.
    bool windowManagerStateChanged();
    // The window has the keyboard focus, or lost it; focus that comes answers an activation asked
    // for before.
    void focusChanged(bool focused)
    {
        m_focused = focused;
        if (focused)
            m_activatedAt = 0;
    }
    // Whether `event` says the server finished an image put from this window's segment, and
    // taking one such notice.
    bool isShmCompletion(const XEvent& event) const;
    void shmCompleted(const XShmCompletionEvent& completion);
    // Posts the exposes merged since the last call.
    void postExposes();
    // Another client destroyed the X window (a window manager that died with it): no request
    // goes to it any more.
    void destroyed();
    // The connection broke: the X window went with the server, and no request is made for it.
    void serverGone() { m_destroyed = true; }
    bool isDestroyed() const { return m_destroyed; }

private:
    void forget();
    void resizeBuffers();
    void releaseImages();
    // Makes the image over a shared segment, answering whether the server took it.
    bool createShmImage(int32_t width, int32_t height);
    // Waits until the server finished with the segment (events read meanwhile stay queued).
    void awaitShmCompletion();
    void releaseShownPixels();
    void setSizeHints();
    // WM_HINTS, with the state (NormalState, IconicState) a map from withdrawn puts the window in.
    void setInitialState(long state);
    void setClientMachine();
    // WM_STATE's state: NormalState, IconicState, or WithdrawnState without one.
    long windowManagerState() const;
    // What place() reads from the server.
    struct Facts {
        bool windowManager = false; // one runs
        bool mapped = false;        // the window itself, in a frame or not
        bool viewable = false;      // mapped, and its frame too
        long state = WithdrawnState;
        bool managed = false; // by the window manager
    };
    Facts facts() const;
    enum class Place { Unplaced, Shown, TaskList, Withdrawn, Unmapped, BroughtBack };
    Place wantedPlace(const Facts& facts) const;
    // Whether the user brought a window that reached the task list back from there.
    bool broughtBack(const Facts& facts);
    // Whether a map asked for may still wait in the window manager's queue.
    bool mapPending(const Facts& facts) const;
    void placeNow(bool asked, bool recheck);
    // Runs place() again in a while, a few times at longer intervals, until the window got where
    // it belongs.
    void placeLater();
    static void placeTimerFired(CFRunLoopTimerRef timer, void* info);
    void cancelPlaceTimer();
    // Makes the strip part of the window's background until it is mapped, so that the map itself
    // shows it; then the background is plain again.
    void setStripBackground();
    void dropStripBackground();
    void setState(Atom state, bool on);
    void activate();
    void takeFocus();
    // Moves the window onto the primary monitor when too little of it is on the screen to reach.
    void keepOnScreen();
    // Asks the server for the window's rectangle at `rect`, moving it only when `move`.
    void configure(const XRect& rect, bool move, bool resize);
    void post(const display::Rect& frame);

    X11Display::Impl& m_c;
    Window m_xwin = 0;
    GC m_gc = nullptr;
    XIC m_ic = nullptr;
    display::Rect m_frame;
    unsigned long m_styleMask;
    long m_level;
    bool m_visible = false;
    int m_strip = 0;
    bool m_miniaturized = false;
    bool m_focused = false;   // as the server last reported
    bool m_key = false;       // as AppKit last said
    bool m_destroyed = false; // by another client
    // Where place() last put the window, and whether it got there: the task list reached is what
    // tells the user bringing the window back from a window manager's way of taking it in. The
    // user bringing it back leaves it to AppKit (BroughtBack) until AppKit asks again.
    Place m_place = Place::Unplaced;
    bool m_reached = false;
    bool m_asking = false;    // a request for m_place went out, not seen answered
    double m_mapAskedAt = 0;  // when the window was last mapped (CFAbsoluteTime)
    double m_activatedAt = 0; // when the window manager was last asked to activate it
    int m_placeTries = 0;     // the re-checks since m_place was chosen
    CFRunLoopTimerRef m_placeTimer = nullptr;
    bool m_stripBackground = false; // the background holds the strip until the window is mapped
    // The program chose the position (moved the window, or it was shown before): the window
    // manager is told so (USPosition); until then it places the window itself.
    bool m_placed = false;
    XRect m_asked;                       // the top left AppKit last gave, for telling moves from resizes
    std::deque<display::Rect> m_posted;  // frames reported to AppKit that it has not set back yet
    unsigned long m_configureSerial = 0; // the request of the latest resize asked for
    display::BackBuffer m_backBuffer;
    // The back buffer's pixels are the shared segment's when the server offers MIT-SHM, else its own.
    XImage* m_image = nullptr;    // over the back buffer's own pixels
    XImage* m_shmImage = nullptr; // over the shared segment
    XShmSegmentInfo m_shm{};
    unsigned m_shmPuts = 0; // images put from the segment that the server has not completed
    bool m_hasExposed = false;
    display::PixelRect m_exposed;
};

} // namespace orvo::platform::x11
