#pragma once
// Launch Services: opening a URL (a web page, or a file URL for a document) with the user's
// default handler. The URL goes to the installed URL opener (OrvoPlatform/URLOpener.h): xdg-open
// unless a test or the headless display installed another.
#include <CoreFoundation/CFURL.h>
#include <CoreServices/MacTypes.h>

enum : OSStatus {
    kLSApplicationNotFoundErr = -10814, // nothing could be started for the URL
    kLSLaunchInProgressErr = -10817,
};

// noErr when the opener took the URL (for xdg-open: it was started); paramErr for a null URL or a
// URL without a scheme, kLSApplicationNotFoundErr when the opener could not start. `outLaunchedURL`
// must be null: this layer does not report the application.
OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);
