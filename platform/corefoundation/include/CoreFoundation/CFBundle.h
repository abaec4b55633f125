#pragma once
// Core Foundation bundles: folders of the macOS layout, <Name>.app/Contents/MacOS/<executable>,
// Contents/Info.plist and Contents/Resources/. A folder without "Contents" is a flat bundle whose
// Info.plist and resources lie in the folder itself.
//
// One bundle object per folder: creating a bundle for the same folder again gives the same object
// (with a new reference). Bundles live until the process ends. Thread-safe.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

using CFBundleRef = struct __CFBundle*;

#define kCFBundleInfoDictionaryVersionKey CFSTR("CFBundleInfoDictionaryVersion")
#define kCFBundleExecutableKey CFSTR("CFBundleExecutable")
#define kCFBundleIdentifierKey CFSTR("CFBundleIdentifier")
#define kCFBundleVersionKey CFSTR("CFBundleVersion")
#define kCFBundleNameKey CFSTR("CFBundleName")

CFTypeID CFBundleGetTypeID();
// The bundle of an existing folder, or NULL.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The bundle of the running program (get rule): the folder three levels above the executable when
// it sits in ".../Contents/MacOS/", else the executable's folder. NULL if the executable's path is
// unknown.
CFBundleRef CFBundleGetMainBundle();

// The bundle's folder as a directory URL.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// Contents/Resources/ of the bundle, or the bundle's folder for a flat bundle.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

// Info.plist as read on first use (get rule); an empty dictionary when the file is missing or is
// not a valid property list with a dictionary at its top.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
// "CFBundleIdentifier" of Info.plist when it is a string, else NULL (get rule).
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// The value of `key` in Info.plist, or NULL (get rule).
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// Localisations and localised resources (CFBundleLocalizations.cpp).
#include <CoreFoundation/CFArray.h>

// The file `resourceName`.`resourceType` (no extension when `resourceType` is NULL or empty) in the
// resources folder, or in its subfolder `subDirName` when that is not NULL; NULL when there is no
// such file or folder. Only that folder is searched, not the localisation folders.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// The names of the bundle's localisation folders ("<name>.lproj" in the resources folder) without
// the extension, in byte order of their names; an empty array when there are none.
CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle);
// The entry of `locArray` that best fits the user's languages, as an array of one string; empty
// when `locArray` is empty or holds no string. The user's languages are, in order, the entries of
// $LANGUAGE (colon-separated), then the first set of $LC_ALL, $LC_MESSAGES and $LANG ("C" and
// "POSIX" name none). An entry fits a language by its language part: "de", "de_AT", "de-CH",
// "German", "deu", "ger" and "DEU" all name German; an entry with the same region fits better.
// When no language fits, the English entry, else the first string entry.
CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);
