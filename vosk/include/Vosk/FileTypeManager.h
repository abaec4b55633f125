#pragma once
// FileTypeManager: the process-wide registry of file types and groups.
//
// init registers a built-in table of 16 standard types (each with a group of its own) and 5
// standard groups. Further types and groups are added between beginRegister and endRegister and
// removed again by unregister, last registration first.
//
// Threads: the descriptor lists are guarded by one mutex; the registration state (open
// registration, count) is not. Make registrations from one thread (start-up, main thread).
#include <mutex>
#include <string>
#include <vector>

#include <Vosk/FileTypeDescr.h>
#include <Vosk/FileTypeMacMagic.h>

namespace Orvo::Vosk {

class FileName;

namespace DETAIL {
extern std::mutex s_mtxTypesGroups;
} // namespace DETAIL

class FileTypeManager {
public:
    // One registration: its number and the list positions where it began; all -1 when invalid.
    struct RegistrationHandle {
        int registration = -1;
        int typePosition = -1;
        int groupPosition = -1;
        bool isValid() const { return registration >= 0 && typePosition >= 0 && groupPosition >= 0; }
    };

    enum eStdFileType : int {
        eStdUnknown = 0, // "All Files"; extension "*"
        eStdDirectory = 1,
        eStdVolume = 2,
        eStdWAV = 3,
        eStdAIFF = 4,
        eStdSD2 = 5,
        eStdMIDI = 6,
        eStdExecutable = 7,
        eStdDynamicLibrary = 8,
        eStdGIF = 9,
        eStdBitmap = 10,
        eStdPicture = 11,
        eStdJPEG = 12,
        eStdPNG = 13,
        eStdTrueTypeFont = 14,
        eStdXML = 15,
        eStdFileTypeCount = 16
    };
    enum eStdGroupType : int {
        eStdGroupAll = 0, // the group of the Unknown type
        eStdGroupAudio = 1,
        eStdGroupSample = 2,
        eStdGroupBitmap = 3,
        eStdGroupMidiSequence = 4,
        eStdGroupCount = 5
    };

    // Registers the built-in table once; always true.
    static bool init();
    // Removes every type and group; nothing when not initialised.
    static void deInit();

    // Opens a registration; the invalid handle when one is open already.
    static RegistrationHandle beginRegister();
    // Closes the open registration when `handle` is it.
    static void endRegister(const RegistrationHandle& handle);
    // Removes the types and groups of the most recent, ended registration and invalidates
    // `handle`; any other handle is ignored.
    static void unregister(RegistrationHandle& handle);

    // A new type with a group of its own, one extension (without the dot) and one type code;
    // null outside an open registration or before init.
    static FileTypeDescr* registerType(const std::string& name, const std::string& pluralName,
                                       const std::string& extension, const FileTypeMacMagic& macMagic);
    // A new empty group; null outside an open registration or before init.
    static FileTypeGroupDescr* registerGroup(const std::string& name, const std::string& pluralName);
    // Adds an extension to a registered type; nothing for an unknown descriptor.
    static void registerExtensionForType(const std::string& extension, const FileTypeDescr* type);
    // Adds a type to a registered group; nothing for an unknown group.
    static void addTypeToGroup(const FileTypeDescr* type, FileTypeGroupDescr* group);

    // The standard descriptors; null before init. The index must be below the count.
    static FileTypeDescr* getStdType(eStdFileType type);
    static FileTypeGroupDescr* getStdGroup(eStdGroupType group);
    // `group` itself, or standard group 0 for null.
    static const FileTypeGroupDescr* getGroupDescrFor(const FileTypeGroupDescr* group);

    // The one type that claims the extension (no dot; letter case ignored): the Unknown type when
    // none does, null when more than one does.
    static FileTypeDescr* getUniqueTypeForExtension(const std::string& extension);
    // The same for a Finder type code; "????" gives the Unknown type; null before init.
    static FileTypeDescr* getUniqueTypeForMacMagic(const FileTypeMacMagic& macMagic);

    // Gives a file-kind name the type of its extension or, failing that, of its Finder type
    // code; a folder gets the Directory type. True when the name's type changed.
    static bool determineType(FileName& name);
};

} // namespace Orvo::Vosk
