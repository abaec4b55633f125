// The modifier state from Cocoa.
#include "Mirra/InputState.h"

#include <AppKit/NSEvent.h>

#include "Mirra/Event.h"

namespace Orvo::Mirra {

unsigned InputState::getSyncModifierKeys()
{
    // This asks for the modifiers held at the moment of the call, not those of a particular event.
    return convertCocoaModifierFlags(NSEvent::modifierFlags());
}

unsigned InputState::convertCocoaModifierFlags(unsigned long cocoaFlags)
{
    struct Mapping {
        NSEventModifierFlags cocoa;
        unsigned framework;
    };
    static constexpr Mapping kMappings[] = {
        {NSEventModifierFlagCapsLock, kModifierCapsLock}, {NSEventModifierFlagShift, kModifierShift},
        {NSEventModifierFlagControl, kModifierControl},   {NSEventModifierFlagOption, kModifierOption},
        {NSEventModifierFlagCommand, kModifierCommand},
    };
    unsigned bits = 0;
    // Flags are translated one by one and those without a mapping are dropped: Shift with Command
    // gives kModifierShift | kModifierCommand, and a function-key flag adds nothing.
    for (const Mapping& mapping : kMappings)
        if (cocoaFlags & mapping.cocoa)
            bits |= mapping.framework;
    return bits;
}

} // namespace Orvo::Mirra
