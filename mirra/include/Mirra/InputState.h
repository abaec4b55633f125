#pragma once
// InputState: process-wide facts about keyboard input. Main thread.
namespace Orvo::Mirra {

class InputState {
public:
    // Whether keyboard input is held by a modal part of the interface; the framework only keeps
    // the flag (the widget library sets and reads it). Initially false.
    static bool getModalKeyInput();
    static void setModalKeyInput(bool modal);

    // The modifier keys held at the moment of the call (not those of the event being processed),
    // in eModifierKey bits.
    static unsigned getSyncModifierKeys();

    // Cocoa modifier flags in eModifierKey bits: Caps Lock, Shift, Control, Option and Command;
    // every other flag is dropped.
    static unsigned convertCocoaModifierFlags(unsigned long cocoaFlags);

    // Set by the framework start (Lib::init), cleared by its stop.
    static bool s_bInit;
};

} // namespace Orvo::Mirra
