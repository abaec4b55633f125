// OrvoCocoaView: key messages as framework key events, the text-input client protocol, editing
// commands and the key-shortcut path.
#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSTextInputClient.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFArray.h>
#include <Vosk/StringCF.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "Cocoa/CocoaView.h"
#include "Cocoa/CocoaWindowImpl.h"
#include "Cocoa/Keys.h"
#include "Mirra/InputState.h"
#include "Mirra/TextInputBase.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::COCOA {

namespace {

// Turns key messages into key events for the view's window and answers the text-input client
// protocol from the window's text input object. A key down normally goes out as an event first; if
// no handler takes it, interpretKeyEvents: calls back into insertText:, setMarkedText: or
// doCommandBySelector:, and shortcuts are tried when no text or editing command used the key.
// These steps share the view's TextInputState: the callbacks leave their result in its flags,
// handleKeyDown reads them, and key up clears the record. An event handler can end the window, so
// the callbacks look up the implementation or state again before writing to the flags.
constexpr unsigned kKeyMask = 0x1FFFF;
constexpr int kQuitCommand = 0x71756974; // 'quit'

// The "no range" answer of the text-input protocol: the location is NSNotFound, because location 0
// with length 0 would mean a caret at the start of the text.
const NSRange s_aEmptyRange = NSMakeRange(static_cast<NSUInteger>(NSNotFound), 0);

// The accelerator commands being run right now, shared by the whole process. handleKeyShortcut
// inserts a command before running it and erases it afterwards, so a nested call from another view
// also sees it. The set is never destroyed and so stays usable during process exit.
std::set<int>& lastCommands()
{
    static std::set<int>* s_setLastCommands = new std::set<int>;
    return *s_setLastCommands;
}

// Maps the selector names AppKit passes to doCommandBySelector: to command events. A selector and
// its "AndModifySelection" twin share one command number and differ in modifySelection: "moveUp:"
// gives 2 and 0, "moveUpAndModifySelection:" gives 2 and 1. Selectors missing from the table go to
// the shortcut path.
const std::map<std::string, KeyCommandEventData>& commands()
{
    static const std::map<std::string, KeyCommandEventData>* s_collCommands = [] {
        auto* table = new std::map<std::string, KeyCommandEventData>;
        auto add = [table](const char* name, int command, int modify) {
            KeyCommandEventData data;
            data.command = command;
            data.modifySelection = modify;
            (*table)[name] = data;
        };
        add("moveLeft:", 0, 0);
        add("moveLeftAndModifySelection:", 0, 1);
        add("moveRight:", 1, 0);
        add("moveRightAndModifySelection:", 1, 1);
        add("moveUp:", 2, 0);
        add("moveUpAndModifySelection:", 2, 1);
        add("moveDown:", 3, 0);
        add("moveDownAndModifySelection:", 3, 1);
        add("moveToLeftEndOfLine:", 4, 0);
        add("moveToLeftEndOfLineAndModifySelection:", 4, 1);
        add("moveToRightEndOfLine:", 5, 0);
        add("moveToRightEndOfLineAndModifySelection:", 5, 1);
        add("deleteForward:", 8, 0);
        add("deleteBackward:", 9, 0);
        return table;
    }();
    return *s_collCommands;
}

// Null both for a detached view and for a window without active text input, so callers need a
// single test for the two cases.
TextInputBase* clientOf(WindowImplBase* impl)
{
    return impl ? impl->getOwner().m_pTextInput : nullptr;
}

// Accepts a plain or an attributed string, as the text-input protocol may deliver either. The
// result ends at the first NUL character, so "a\0b" gives "a"; nil gives an empty string.
std::string utf8Of(id text)
{
    if (!text)
        return {};
    if (msg<BOOL>(text, OBJC_SELECTOR("respondsToSelector:"), OBJC_SELECTOR("string")) &&
        !msg<BOOL>(text, OBJC_SELECTOR("isKindOfClass:"), NSString::objcClass()))
        text = msg<id>(text, OBJC_SELECTOR("string")); // an attributed string
    std::string s = Vosk::StringCF(reinterpret_cast<CFStringRef>(text)).str();
    const size_t nul = s.find('\0');
    return nul == std::string::npos ? s : s.substr(0, nul);
}

bool sendKey(WindowImplBase* impl, unsigned id, EventData* data)
{
    return impl->sendEvent(id, data, true);
}

// Tries the application's accelerator for the current key, then the built-in Command shortcuts. It
// reads the key from the state that handleKeyDown filled, so it depends on that having run first.
// It can be called twice for one press, from doCommandBySelector: and again from handleKeyDown;
// the flag tested first keeps a handled shortcut from running again.
bool handleKeyShortcut(id self)
{
    TextInputState* state = View::textInputStateOf(self);
    if (state->m_bShortcutHandled)
        return true;
    WindowImplBase* impl = View::implOf(self);
    DETAIL::WindowAppLink* link = DETAIL::getWindowAppLink();
    // A held key must not fire its shortcut over and over, so repeats stop here.
    if (!impl || !link || link->getAppTarget() != 1 || !state->m_keyEvent || state->m_keyEvent->isARepeat())
        return state->m_bShortcutHandled;
    const int command = link->getAcceleratorCommand(state->m_uKeyCode);
    // The quit command is not run here; with no case for it below either, the key stays unhandled
    // and travels on through AppKit.
    if (command > 0 && command != kQuitCommand) {
        // The command is already running further up the call stack, for instance when the menu or
        // a command handler led back here. Reporting it as handled stops it from running twice.
        if (lastCommands().count(command)) {
            state->m_bShortcutHandled = true;
            return true;
        }
        lastCommands().insert(command);
        id menu = msg<BOOL>(NSApplication::sharedApplication(), OBJC_SELECTOR("respondsToSelector:"),
                            OBJC_SELECTOR("mainMenu"))
                      ? msg<id>(NSApplication::sharedApplication(), OBJC_SELECTOR("mainMenu"))
                      : nil;
        // The main menu gets the key first, and the command event is sent only if no menu item
        // took it, so one press does not trigger both. With no menu, the message to nil answers NO
        // and the event is sent.
        if (!msg<BOOL>(menu, OBJC_SELECTOR("performKeyEquivalent:"), state->m_keyEvent)) {
            CommandEventData data;
            data.commandId = command;
            if (sendKey(impl, kEventCommand, &data))
                state->m_bShortcutHandled = true;
        } else {
            state->m_bShortcutHandled = true;
        }
        lastCommands().erase(command);
        if (state->m_bShortcutHandled)
            return true;
    }
    if ((state->m_uKeyCode & kModifierCommand) && impl->getCocoaWindow()) {
        auto* view = static_cast<NSView*>(self);
        // The mask drops the modifier bits, leaving the bare key code to compare with the letters.
        switch (state->m_uKeyCode & kKeyMask) {
        case 'A':
            // Unfinished input-method text is dropped before selecting, so that the selection is
            // not made while a composition is still open.
            if (NSTextInputContext* context = view->inputContext())
                context->discardMarkedText();
            if (TextInputBase* client = clientOf(impl))
                client->selectAll();
            state->m_bShortcutHandled = true;
            break;
        case 'H':
            if (state->m_uKeyCode & kModifierShift)
                NSApplication::sharedApplication()->hideOtherApplications(nil);
            else
                NSApplication::sharedApplication()->hide(nil);
            state->m_bShortcutHandled = true;
            break;
        case 'M':
            view->window()->performMiniaturize(nil);
            state->m_bShortcutHandled = true;
            break;
        case 'W':
            state->m_bShortcutHandled = true;
            // performClose: acts like a click on the close button and asks the window's delegate
            // first, so the close can still be refused.
            view->window()->performClose(nil);
            break;
        default:
            break;
        }
    }
    return state->m_bShortcutHandled;
}

// Returns YES when the key was used; on NO the caller lets AppKit or the next responder have it.
// Calls arrive from both keyDown: and performKeyEquivalent:. The depth counter rejects a key down
// that comes back to this view while one is still being handled, which would otherwise overwrite
// the state in use.
BOOL handleKeyDown(id self, NSEvent* event)
{
    TextInputState* state = View::textInputStateOf(self);
    if (!state || state->m_iKeyDownDepth > 0)
        return NO;
    // Lowers the depth on every way out of the function, including the early returns below; a
    // missed decrement would make the view refuse all later key downs.
    struct Depth {
        TextInputState* s;
        ~Depth() { --s->m_iKeyDownDepth; }
    } depth{state};
    ++state->m_iKeyDownDepth;
    // Retain comes before release because the stored event may be this very one, when
    // performKeyEquivalent: declined it and keyDown: follows; the reverse order could free it.
    objc_retain(event);
    objc_release(state->m_keyEvent);
    state->m_keyEvent = event;
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return NO;
    unsigned scan = 0;
    const unsigned key = View::convertKeyEventToMirra(event, &scan);
    state->m_uKeyCode = key;
    const bool firstPress = !event->isARepeat();
    // The modifier bits are masked out of the test, since they are set even when the key itself
    // could not be converted.
    if ((key & kKeyMask) || scan) {
        TextInputBase* client = clientOf(impl);
        // During a composition no key-down event is sent: the key belongs to the input method, for
        // which Return or an arrow may mean choosing a candidate.
        if (!client || client->getMarkedRange().length == 0) {
            KeyEventData data;
            data.key = key;
            data.scanCode = scan;
            data.firstPress = firstPress;
            if (sendKey(impl, kEventKeyDown, &data))
                return YES;
            if (!View::implOf(self))
                return YES; // the handler ended the window
        }
        // interpretKeyEvents: takes an array, and a CFArray can stand in for an NSArray. The
        // callbacks that set m_bTextHandled run inside this call, so the flag can be read right
        // after it.
        const void* events[] = {event};
        CFArrayRef array = CFArrayCreate(nullptr, events, 1, &kCFTypeArrayCallBacks);
        static_cast<NSResponder*>(static_cast<NSView*>(self))
            ->interpretKeyEvents(reinterpret_cast<NSArray*>(const_cast<__CFArray*>(array)));
        CFRelease(array);
        if (state->m_bTextHandled || handleKeyShortcut(self)) {
            // The return value now carries the result. Left set, the flag would make
            // handleKeyShortcut report a following key down as handled without looking at it.
            state->m_bShortcutHandled = false;
            return YES;
        }
        return NO;
    }
    // Reached when the event gave neither key nor scan code, for example because its character
    // string was empty. The hardware key code is then the only thing left to look up, and the key
    // skips text interpretation.
    if (event->keyCode() > 255)
        return NO;
    const unsigned plain = DETAIL::Keys::macOSToMirra(event->keyCode(), scan);
    state->m_uKeyCode = plain;
    if (!plain && !scan)
        return NO;
    KeyEventData data;
    data.key = plain;
    data.scanCode = scan;
    data.firstPress = firstPress;
    return sendKey(impl, kEventKeyDown, &data);
}

// Resets the per-press state before anything else, so the retained event is released even when the
// view is already detached.
BOOL handleKeyUp(id self, NSEvent* event)
{
    TextInputState* state = View::textInputStateOf(self);
    if (state) {
        objc_release(state->m_keyEvent);
        state->m_keyEvent = nullptr;
        state->m_uKeyCode = 0;
        state->m_bShortcutHandled = false;
        state->m_bTextHandled = false;
    }
    WindowImplBase* impl = View::implOf(self);
    if (!impl)
        return NO;
    unsigned scan = 0;
    unsigned key = View::convertKeyEventToMirra(event, &scan);
    // The same fallback as for key down, so a key whose press was reported through the key code
    // table also gets its release reported.
    if (!(key & kKeyMask) && !scan) {
        if (event->keyCode() > 255)
            return NO;
        key = DETAIL::Keys::macOSToMirra(event->keyCode(), scan);
        if (!key && !scan)
            return NO;
    }
    KeyEventData data;
    data.key = key;
    data.scanCode = scan;
    return sendKey(impl, kEventKeyUp, &data);
}

void sendFlags(id self, NSEvent* event)
{
    if (WindowImplBase* impl = View::implOf(self)) {
        ModifierKeysEventData data;
        data.modifiers = InputState::convertCocoaModifierFlags(event->eventModifierFlags());
        data.systemKeyCode = event->keyCode();
        sendKey(impl, kEventModifierKeysChanged, &data);
    }
}

NSResponder* nextOf(id self)
{
    return static_cast<NSResponder*>(static_cast<NSView*>(self))->nextResponder();
}

void keyDown(id self, SEL, NSEvent* event)
{
    if (!handleKeyDown(self, event))
        msg<void>(nextOf(self), OBJC_SELECTOR("keyDown:"), event);
}

void keyUp(id self, SEL, NSEvent* event)
{
    if (!handleKeyUp(self, event))
        msg<void>(nextOf(self), OBJC_SELECTOR("keyUp:"), event);
}

void flagsChanged(id self, SEL, NSEvent* event)
{
    // A handler of the event may release the view, which is still needed afterwards to find the
    // next responder.
    objc_retain(self);
    sendFlags(self, event);
    msg<void>(nextOf(self), OBJC_SELECTOR("flagsChanged:"), event);
    objc_release(self);
}

// AppKit offers key equivalents here before keyDown:. NO lets it continue with other views and the
// menu, so modifier changes are reported but never claimed.
BOOL performKeyEquivalent(id self, SEL, NSEvent* event)
{
    if (!View::implOf(self))
        return NO;
    switch (event->type()) {
    case NSEventTypeKeyDown:
        return handleKeyDown(self, event);
    case NSEventTypeKeyUp:
        return handleKeyUp(self, event);
    case NSEventTypeFlagsChanged:
        sendFlags(self, event);
        return NO;
    default:
        return NO;
    }
}

BOOL hasMarkedText(id self, SEL)
{
    TextInputBase* client = clientOf(View::implOf(self));
    return client && client->getMarkedRange().length != 0;
}

NSRange rangeOf(const TextRange& r)
{
    // Location -1 is the framework's mark for "no range" and becomes NSNotFound; cast directly, it
    // would turn into a huge unsigned location.
    if (r.location == -1)
        return s_aEmptyRange;
    return NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length));
}

NSRange markedRange(id self, SEL)
{
    TextInputBase* client = clientOf(View::implOf(self));
    return client ? rangeOf(client->getMarkedRange()) : s_aEmptyRange;
}

NSRange selectedRange(id self, SEL)
{
    TextInputBase* client = clientOf(View::implOf(self));
    return client ? rangeOf(client->getSelectedRange()) : s_aEmptyRange;
}

// Unlike insertText:, an empty string is passed on, since that is how an input method clears its
// composition. The caret is the end of the selected part: location 2 with length 1 gives 3.
void setMarkedText(id self, SEL, id text, NSRange selected, NSRange)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl || !text)
        return;
    MarkedTextEventData data;
    data.text = utf8Of(text);
    data.caret = static_cast<unsigned>(selected.location + selected.length);
    TextInputState* state = View::textInputStateOf(self);
    const bool handled = sendKey(impl, kEventMarkedTextChanged, &data);
    if (View::implOf(self))
        state->m_bTextHandled = handled;
}

void unmarkText(id self, SEL)
{
    // Only the range is reset, to the value that rangeOf turns into the empty range; the text
    // itself is not changed here.
    if (TextInputBase* client = clientOf(View::implOf(self)))
        client->setMarkedRange(TextRange{-1, 0});
}

void insertText(id self, SEL, id text, NSRange)
{
    WindowImplBase* impl = View::implOf(self);
    if (!impl || !text)
        return;
    TextEventData data;
    data.text = utf8Of(text);
    if (data.text.empty())
        return;
    TextInputState* state = View::textInputStateOf(self);
    const bool handled = sendKey(impl, kEventTextEntered, &data);
    if (View::implOf(self))
        state->m_bTextHandled = handled;
}

void doCommandBySelector(id self, SEL, SEL command)
{
    WindowImplBase* impl = View::implOf(self);
    TextInputState* state = View::textInputStateOf(self);
    if (impl && clientOf(impl)) {
        const auto& table = commands();
        auto it = table.find(sel_getName(command));
        if (it != table.end()) {
            // Handlers get a writable pointer, so they are given a copy and the shared table stays
            // unchanged.
            KeyCommandEventData data = it->second;
            if (sendKey(impl, kEventKeyCommand, &data)) {
                if (View::implOf(self))
                    state->m_bTextHandled = true;
                return;
            }
            if (!View::implOf(self))
                return;
        }
    }
    const bool handled = handleKeyShortcut(self);
    // The shortcut may have closed the window, so the state is fetched again before it is written.
    if (View::textInputStateOf(self))
        state->m_bTextHandled = handled;
}

// Input methods use this rectangle to place their candidate window. The framework's rectangle is
// converted to Cocoa coordinates; without a text client the answer is a zero rectangle.
NSRect firstRectForCharacterRange(id self, SEL, NSRange range, NSRange*)
{
    TextInputBase* client = clientOf(View::implOf(self));
    if (!client)
        return NSRect{};
    const Vosk::Rect r = client->getCharacterRect(
        TextRange{static_cast<int32_t>(range.location), static_cast<int64_t>(range.length)});
    double x, y, w, h;
    WindowImplBase::toCocoa(r, x, y, w, h);
    return NSMakeRect(x, y, w, h);
}

id attributedSubstring(id, SEL, NSRange, NSRange*)
{
    // An empty string stands for the empty attributed string: the client keeps no attributes.
    return objc_autorelease(reinterpret_cast<id>(
        const_cast<__CFString*>(CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8))));
}

// An empty array tells the input method that no attributes are supported for marked text. The
// array is created owned, and the autorelease hands it over without a leak.
id validAttributes(id, SEL)
{
    CFArrayRef array = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    return objc_autorelease(reinterpret_cast<id>(const_cast<__CFArray*>(array)));
}

} // namespace

// Looks at the character first and the hardware key code second. Unless the event has exactly one
// character, the key part stays 0 and just the modifier bits are returned, which is why callers
// mask the result before testing it.
unsigned View::convertKeyEventToMirra(NSEvent* event, unsigned* scanOut)
{
    if (!DETAIL::Keys::isInitialised())
        DETAIL::Keys::init();
    unsigned scan = 0;
    unsigned key = 0;
    NSString* chars = event->charactersIgnoringModifiers();
    if (chars && chars->length() == 1) {
        const unichar c = chars->characterAtIndex(0);
        // AppKit reports arrows, function keys and similar keys as characters from 0xF700 up,
        // which are no text and need codes of their own.
        switch (c) {
        case 0xF700:
            key = 14;
            break;
        case 0xF701:
            key = 15;
            break;
        case 0xF702:
            key = 16;
            break;
        case 0xF703:
            key = 17;
            break;
        case 0xF727:
            key = 8;
            break;
        case 0xF728:
            key = 9;
            break;
        case 0xF729:
            key = 10;
            break;
        case 0xF72B:
            key = 11;
            break;
        case 0xF72C:
            key = 12;
            break;
        case 0xF72D:
            key = 13;
            break;
        case 0xF739:
            key = 18;
            break;
        case 8:
            key = 2;
            break;
        case 9:
        case 25:
            key = 3;
            break;
        case 13:
            key = 5;
            break;
        case 27:
            key = 1;
            break;
        case 127:
            key = 2;
            break;
        default:
            // Twelve consecutive function-key characters map to consecutive codes: 0xF704 gives
            // 0x10001 and 0xF70F gives 0x1000C. These need bit 16, so kKeyMask must keep 17 bits.
            if (c >= 0xF704 && c <= 0xF70F)
                key = 0x10001 + (c - 0xF704);
            break;
        }
        if (key) {
            scan = key;
        } else if (event->keyCode() <= 255) {
            key = DETAIL::Keys::macOSToMirra(event->keyCode(), scan);
            // Keys unknown to the table fall back to their ASCII character in upper case, so 'a'
            // (97) and 'A' (65) both give 65. Characters above 127 stay without a key code.
            if (key == 0 && c <= 127)
                key = static_cast<unsigned>(std::toupper(c));
        }
    }
    if (scanOut)
        *scanOut = scan;
    return key | InputState::convertCocoaModifierFlags(event->eventModifierFlags());
}

// Each function's parameters must match what AppKit passes for its selector, including the unused
// ones, such as the replacement range that ends insertText.
void addViewKeyboardMethods(Vosk::OBJC::ClassFactory& f)
{
    f.addMethod(sel("keyDown:"), &keyDown);
    f.addMethod(sel("keyUp:"), &keyUp);
    f.addMethod(sel("flagsChanged:"), &flagsChanged);
    f.addMethod(sel("performKeyEquivalent:"), &performKeyEquivalent);
    f.addMethod(sel("hasMarkedText"), &hasMarkedText);
    f.addMethod(sel("markedRange"), &markedRange);
    f.addMethod(sel("selectedRange"), &selectedRange);
    f.addMethod(sel("setMarkedText:selectedRange:replacementRange:"), &setMarkedText);
    f.addMethod(sel("unmarkText"), &unmarkText);
    f.addMethod(sel("validAttributesForMarkedText"), &validAttributes);
    f.addMethod(sel("attributedSubstringForProposedRange:actualRange:"), &attributedSubstring);
    f.addMethod(sel("insertText:replacementRange:"), &insertText);
    f.addMethod(
        sel("characterIndexForPoint:"), +[](id, SEL, NSPoint) -> NSUInteger { return 0; });
    f.addMethod(sel("firstRectForCharacterRange:actualRange:"), &firstRectForCharacterRange);
    f.addMethod(sel("doCommandBySelector:"), &doCommandBySelector);
}

} // namespace Orvo::Mirra::COCOA
