#pragma once
// Helpers shared by the File Manager's sources.
#include <CoreServices/Files.h>

#include <string>
#include <sys/stat.h>

namespace orvo::platform::services {

// The name of the extended attribute that keeps an item's Finder information.
inline constexpr const char kFinderInfoAttribute[] = "user.orvo.finderinfo";

// The File Manager code for an errno value.
OSErr errorFromErrno(int error);

// A POSIX name in the colon style (':' and '/' trade places), and back.
std::string swapSeparators(std::string name);

// UTF-16 units to UTF-8; false for a lone surrogate.
bool utf8FromUnits(const UniChar* units, size_t count, std::string& out);
// UTF-8 (invalid sequences make it fail) into a name of at most 255 units.
bool unitsFromUTF8(const std::string& utf8, HFSUniStr255& out);

// Fills the fields of `which` from the item at `path` (its own status in `st`, not followed).
void fillCatalogInfo(const std::string& path, const struct stat& st, FSCatalogInfoBitmap which,
                     FSCatalogInfo& info);

// The colon-style name of the volume whose root folder is `mountPoint`, or the empty text.
std::string volumeNameOfMountPoint(const std::string& mountPoint);

// `name` appended to the folder path `folder`.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace orvo::platform::services
