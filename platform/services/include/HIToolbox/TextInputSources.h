#pragma once
// Text input sources, as far as the current keyboard layout is asked for. The layout is the
// installed display back-end's (OrvoPlatform/KeyboardLayout.h), read at each call.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

using TISInputSourceRef = const struct __CFDictionary*;

// Property keys: the source's identifier (CFString), its name (CFString) and its layout data (CFData
// whose bytes are a UCKeyboardLayout).
extern const CFStringRef kTISPropertyInputSourceID;
extern const CFStringRef kTISPropertyLocalizedName;
extern const CFStringRef kTISPropertyUnicodeKeyLayoutData;

// The keyboard layout in use now (create rule: release it with CFRelease); null when the display
// back-end knows none.
TISInputSourceRef TISCopyCurrentKeyboardInputSource();
// The property's value (get rule), or null.
void* TISGetInputSourceProperty(TISInputSourceRef source, CFStringRef key);
