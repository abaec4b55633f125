#pragma once
// AppKit's registration: its classes and protocols, once per process, after Foundation's, from a
// function-level static that every AppKit entry point ensures and before ordinary static
// initialisers. The steps run in this order; a step may look up the classes of the steps before it
// by name, but must not call a wrapper's objcClass(), which ensures the registration.
namespace orvo::appkit {

void ensureRegistered();

void registerResponderClass();
void registerViewClass();
void registerCellClasses(); // NSCell, NSButtonCell
void registerControlClass();
void registerButtonClass();
void registerWindowClasses(); // NSWindow, NSPanel
void registerApplicationClass();
void registerAlertClass();
void registerEventClass();

} // namespace orvo::appkit
