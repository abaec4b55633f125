#pragma once
// The display back-end: the one interface between AppKit and whatever shows alerts (and, later,
// windows, painting, input and menus) on this machine. AppKit is its only caller; a bridge never
// talks to a back-end directly.
//
// Contract for every operation:
// - AppKit calls it on the main thread only, never with a lock of its own held, so an operation
//   may run the main run loop (a modal alert does, in the modal-panel mode) and may re-enter AppKit.
// - All operations are mandatory unless noted as optional. Texts are UTF-8.
// - Values stored or compared by the libraries keep the platform's numbers (alert styles, modifier
//   flags), so AppKit hands them through unchanged.
//
// The layer picks the back-end: the headless one unless the program installs another with
// setDisplayBackend before it shows anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::platform {

// One button of an alert, as AppKit holds it when the alert is shown.
struct AlertButtonModel {
    std::string title;
    long tag = 0;
};

// An application-modal alert: what the user sees and can press.
struct AlertModel {
    unsigned long style = 0; // NSAlertStyle: 0 warning, 1 informational, 2 critical
    std::string messageText;
    std::string informativeText;
    std::vector<AlertButtonModel> buttons; // left to right as added; never empty
    size_t defaultButton = 0;              // index into buttons: the one that Return presses
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Shows `alert` application-modally and blocks until the user presses a button; answers that
    // button's tag. Called by NSAlert's runModal. No failure result: a back-end that cannot show
    // the alert answers the default button's tag.
    virtual long runModalAlert(const AlertModel& alert) = 0;

    // The modifier keys held now, as NSEventModifierFlags bits (Caps Lock 1 << 16, Shift 1 << 17,
    // Control 1 << 18, Option 1 << 19, Command 1 << 20, ...). Called by NSEvent's modifierFlags.
    virtual unsigned long currentModifierFlags() const = 0;
};

// The back-end in force: the headless back-end unless another was installed. Main thread.
DisplayBackend& displayBackend();
// Installs `backend` (not owned; it must outlive its use) or, with nullptr, the headless back-end
// again. Main thread, while no modal alert runs.
void setDisplayBackend(DisplayBackend* backend);

} // namespace orvo::platform
