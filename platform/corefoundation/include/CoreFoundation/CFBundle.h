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
// A helper program of the bundle, beside its executable: Contents/MacOS/<executableName>, or
// <executableName> in the folder of a flat bundle (create rule). NULL when there is no such
// executable file, or the name is empty or holds "/".
CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName);
// Contents/Resources/ of the bundle, or the bundle's folder for a flat bundle.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

// Info.plist as read on first use (get rule); an empty dictionary when the file is missing or is
// not a valid property list with a dictionary at its top.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
// "CFBundleIdentifier" of Info.plist when it is a string, else NULL (get rule).
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// The value of `key` in Info.plist, or NULL (get rule).
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// Whether the folder `url` is a package of the macOS layout (it holds Contents/PkgInfo or
// Contents/Info.plist), with its four-character type and creator: the 8 bytes of PkgInfo, else
// "CFBundlePackageType" and "CFBundleSignature" of Info.plist, else "????". Either output may be
// NULL. False for anything else, without touching the outputs.
Boolean CFBundleGetPackageInfoInDirectory(CFURLRef url, UInt32* packageType, UInt32* packageCreator);

// Resource maps. A bundle's resource map is the folder rsrc/ of its resources folder
// (Contents/Resources/rsrc/): one folder per four-character kind, one file per resource, named
// by its number and optionally "." and its name ("rsrc/TTFd/1", "rsrc/PICT/128.logo"). The
// Resource Manager (CoreServices/Resources.h) reads from the current map: the one opened last
// that is still open.
using CFBundleRefNum = int;

// Opens the bundle's resource map and makes it current; a reference number not given out before
// in the process, or -1 (and nothing changes) when the bundle has no resource-map folder.
CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle);
// Closes the map `refNum` of `bundle`; the map opened before it becomes current again. Nothing
// for a number that is not open.
void CFBundleCloseBundleResourceMap(CFBundleRef bundle, CFBundleRefNum refNum);

// For the Resource Manager: the folder URL of the current resource map with its reference number
// (NULL and -1 when none is open), and whether a map is still open.
CFURLRef _CFBundleCopyCurrentResourceMap(CFBundleRefNum* refNum);
Boolean _CFBundleIsResourceMapOpen(CFBundleRefNum refNum);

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
// "German", "deu", "ger" and "DEU" all name German; among those of the language, an entry of the
// same region fits best, then one without a region.
// When no language fits, the English entry, else the first string entry.
CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);
