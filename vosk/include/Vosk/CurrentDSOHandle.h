#pragma once
// The bundle that holds the running code (<Name>.app when the executable is
// <Name>.app/Contents/MacOS/<executable>), for finding the bundle's resources.
// The cache is not guarded: use it from the main thread.
#include <string>

#include <CoreFoundation/CFBundle.h>

namespace Orvo::Vosk {

// The cached bundle, resolved on first use; null outside a bundle, and then every call tries again.
// The library owns the reference.
CFBundleRef getCurrentDSOHandle();
// Works the bundle out afresh, without the cache: a new reference, or null.
CFBundleRef resolveCurrentDSOHandle();
// Releases the cached bundle and clears the cache; nothing when it is null.
void releaseCurrentDSOHandle();

namespace DETAIL {
// The canonical bundle folder for the executable at `imagePath`: the path's third parent when it
// holds "Contents/MacOS"; empty when it does not or that folder does not exist.
std::string bundleFolderOfImage(const std::string& imagePath);
} // namespace DETAIL

} // namespace Orvo::Vosk
