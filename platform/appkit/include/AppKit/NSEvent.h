#pragma once
// NSEvent, so far the state of the modifier keys, read from the display back-end at the moment of
// the call.
#include <objc/NSObject.h>

using NSEventModifierFlags = NSUInteger;
enum : NSEventModifierFlags {
    NSEventModifierFlagCapsLock = 1UL << 16,
    NSEventModifierFlagShift = 1UL << 17,
    NSEventModifierFlagControl = 1UL << 18,
    NSEventModifierFlagOption = 1UL << 19,
    NSEventModifierFlagCommand = 1UL << 20,
    NSEventModifierFlagNumericPad = 1UL << 21,
    NSEventModifierFlagHelp = 1UL << 22,
    NSEventModifierFlagFunction = 1UL << 23,
    NSEventModifierFlagDeviceIndependentFlagsMask = 0xFFFF0000UL,
};

struct NSEvent : NSObject {
    static Class objcClass();

    // The modifier keys held now.
    static NSEventModifierFlags modifierFlags()
    {
        return msg<NSEventModifierFlags>(objcClass(), OBJC_SELECTOR("modifierFlags"));
    }
};
