#pragma once
// OrvoCocoaView (COCOA::View): the content view of every framework window, a run-time subclass of
// NSView that adopts NSTextInputClient and is also its window's delegate. It turns drawing, frame
// and backing changes, mouse, wheel and key input, text input and the delegate messages into
// framework events sent through its window implementation ("pImpl"). A view whose "pImpl" is null
// (detached) sends nothing and gives neutral answers. Main thread only.
//
// The class is registered once; each unit of the view adds its methods before registration (the
// add...Methods functions below, called in order by the registration).
#include <AppKit/NSDragging.h>
#include <CoreGraphics/CGGeometry.h>

#include <Vosk/ClassFactory.h>

#include "Cocoa/ViewDragDrop.h"
#include "Mirra/Event.h"

struct NSEvent;
struct NSView;
struct NSWindow;

namespace Orvo::Mirra::COCOA {

class WindowImplBase;

// The key press being handled by a view (its "pTextInputState").
struct TextInputState {
    NSEvent* m_keyEvent = nullptr; // retained
    unsigned m_uKeyCode = 0;
    bool m_bShortcutHandled = false;
    bool m_bTextHandled = false;
    int m_iKeyDownDepth = 0;
};

class View {
public:
    // The view of the last mouse event of any view, for the drag-and-drop manager; a view that
    // goes (or lets go of its window) is cleared from it.
    using DragViewData = COCOA::DragViewData;

    // The registered class (nil when it could not be made).
    static Class getClass();
    // A new view (retain count one) attached to the implementation, of the size.
    static NSView* createWithImplAndSize(WindowImplBase* impl, const CGSize& size);
    static void detachImpl(NSView* view);
    static WindowImplBase* implOf(id view);
    static TextInputState* textInputStateOf(id view);
    // Without a provider installed: the process-wide record, true.
    static bool getDragViewData(DragViewData*& out);
    using DragViewDataProvider = bool (*)(DragViewData** out, size_t size);
    static DragViewDataProvider s_pfnGetDragViewData;
    static DragViewData s_theDragViewData;
    // Paint the union of the dirty rectangles at once (true), or each rectangle with its own
    // paint event.
    static bool s_bCocoaDrawRectUnion;
    // The framework key code of a key event (modifier bits included) and its scan code.
    static unsigned convertKeyEventToMirra(NSEvent* event, unsigned* scan);
};

// The delegate messages, shared by the view and the delegate class: `impl` may be null.
BOOL windowShouldCloseFor(WindowImplBase* impl);
CGSize windowWillResizeFor(WindowImplBase* impl, NSWindow* window, CGSize proposed);
// windowDidBecomeMain:, windowDidResignMain:, windowDidBecomeKey: and windowDidResignKey: as their
// events; a resigned key sends two, the lost-key event first when `lostKeyFirst` is set.
void windowStateChangedFor(WindowImplBase* impl, SEL message, bool lostKeyFirst);

void addViewMouseMethods(Vosk::OBJC::ClassFactory& factory);
void addViewKeyboardMethods(Vosk::OBJC::ClassFactory& factory);
// The dragging destination and source methods; installs the view's drag provider
// (setDragViewProvider) for the drag-and-drop manager.
void addViewDragMethods(Vosk::OBJC::ClassFactory& factory);

} // namespace Orvo::Mirra::COCOA
