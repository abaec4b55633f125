#pragma once
// FileManager: creating files, file sizes, folder tests and the current folder, on FileName
// values; and the look-up of the system's standard folders.
//
// Files created here carry the Finder information of their file type: the type code of the
// value's FileTypeDescr and the application signature (Application::s_appSignature) as creator.
// On Linux the file manager keeps it in the extended attribute "user.orvo.finderinfo" when the
// file system takes extended attributes, and leaves it out silently when not.
//
// Failures answer false or 0 and report nothing else. Static functions; safe to call from any
// thread for different values.
#include <cstdint>

#include <Vosk/FileName.h>
#include <Vosk/FileTypeMacMagic.h>

struct FSRef;

namespace Orvo::Vosk {

class FileManager {
public:
    // Creates the file that `name` names (kind file with a file type, else false) with the Finder
    // information above. True when it was created, or when the item already exists: a folder, or
    // a file (for a name with a container sub-path: a container that holds that item). False
    // when the parent folder does not exist or the file cannot be made.
    static bool createFile(const FileName& name);

    // The size of the file in bytes; 0 when it cannot be found. For a file name with a container
    // sub-path, the length of the item inside the container.
    //
    // Re-entrancy: opening a container storage opens its part files with FileStorage::open,
    // which asks for their size here. A call made while this function is already opening a
    // container on the same thread takes the size of the file itself (stat) and never opens a
    // container, so the two can never recurse into each other.
    static int64_t getFileSize(const FileName& name);

    // Whether the folder part (volume + directory) of `name` exists as a directory; false for an
    // empty full path.
    static bool existsDir(const FileName& name);

    // The current working folder as a directory value; false when it cannot be read.
    static bool getCurDir(FileName& out);
};

// The standard folder `folderType` ('cusr' home, 'docs', 'µdoc' music, 'pdoc' pictures, 'apps',
// 'asup' application support, 'sdat' shared user data) of `domain` (kUserDomain, kLocalDomain,
// kOnAppropriateDisk, ...) as a parsed colon path. With `create` a missing folder is made. False
// when there is no such folder.
bool getSystemFolder(short domain, FileTypeMacMagic folderType, FileName& out, bool create);

namespace DETAIL {
// The reference of the folder that holds the POSIX path `posixPath` (one trailing '/' ignored);
// the root folder for an item directly under "/". False when that folder is not an existing
// directory.
bool getParentDir(std::string posixPath, FSRef& parent);
} // namespace DETAIL

} // namespace Orvo::Vosk
