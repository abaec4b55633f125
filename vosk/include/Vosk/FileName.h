#pragma once
// FileName: the path value of the libraries.
//
// A path is kept in the classic colon form: the volume name first, then each folder followed by
// ':' ("Disk:a:b:x.txt"; a folder ends with ':'), and split into volume ("Disk"), directory
// (":a:b:"), name ("x"), extension (".x" with its dot) and an optional container sub-path
// ("<item" after the last ':') that addresses an item inside a multi-part container file.
// A ':' inside a file's own name is written as '/' in the colon form, as the system's file
// dialogs show it.
//
// Every change of the full path re-parses it (init): a path that names an existing item is parsed
// from the item's catalogue information (kind, bundle flag, Finder type); a path that does not
// exist is split by its text alone (splitPath). The volume names are those the file manager
// reports: the root file system and the mounted file systems.
//
// Conversion to and from POSIX paths goes through file URLs in the colon path style; a path made
// from a POSIX path is in Unicode form C, and converting it back for an existing item gives the
// item's name as it is stored on disk (in whichever normalisation form it was written).
//
// A plain value: not shared between threads while one of them changes it.
#include <string>

#include <boost/filesystem/path.hpp>

struct FSRef;
struct FSCatalogInfo;

namespace Orvo::Vosk {

class FileTypeDescr;

class FileName {
public:
    static constexpr char DIR_SEPARATOR = ':';

    // What the value names.
    enum eMode : int { eModeUnset = 0, eModeFile = 1, eModeDirectory = 2, eModeVolume = 3 };
    // Argument of setPath: 0, the folder path lacks the volume; any other value, it includes it.
    enum eWithVolume : int { eWithoutVolume = 0, eIncludesVolume = 1 };

    // Empty: all texts empty, no type, kind unset, not a bundle.
    FileName();
    // The colon path `full`, parsed.
    explicit FileName(const std::string& full);
    // The POSIX path `p` in colon form (a trailing '/' gives a trailing ':'), parsed.
    explicit FileName(const boost::filesystem::path& p);
    // Copies every field; the alias origin is copied deeply.
    FileName(const FileName& other);
    FileName& operator=(const FileName& other);
    ~FileName();

    // Replaces the value by the colon path `full` and parses it; returns init(true).
    bool setFull(const std::string& full);
    // Makes the value name a folder (kind unset or volume becomes directory) or, for a file, the
    // file of that name in folder `dir` (':' appended when missing). With eWithoutVolume the
    // value's own volume is put in front of `dir`. The container sub-path is dropped.
    bool setPath(const std::string& dir, eWithVolume withVolume);
    // Empties the texts, the type, the kind, the incomplete flag and the alias origin. The bundle
    // flag stays as it is.
    void clear();
    // Stores the type; true when it differs from the one held before.
    bool setType(const FileTypeDescr* type);
    // Parses the full path into its parts (see the class comment). With `lenient` the result is
    // always true; otherwise it says whether the parts make a complete name of their kind.
    bool init(bool lenient);
    // Parses an existing item whose colon path is already in the full path; `info` holds its
    // catalogue information (node flags and Finder information), or null to read it. With
    // `resolveAlias` an alias file (a symbolic link) is replaced by its target and the value
    // keeps the alias as its alias origin. False when the item cannot be read, or an alias
    // resolves to itself.
    bool initFromFSRef(const FSRef& ref, FSCatalogInfo* info, bool resolveAlias);

    // Cuts the container sub-path off `path`: from the first '<' after the last ':' (from the
    // start when there is no ':') to the end, '<' included. Leaves `subpath` empty when none.
    static void stripSubpath(std::string& path, std::string& subpath);

    // The POSIX path of the value; empty on failure. With `viaFSRef` an existing item is looked up
    // (an alias yields its target, and the name comes back as stored on disk); otherwise, and
    // for an item that does not exist, the path is converted by its text.
    // `fileSystemRepresentation` is kept for callers; both forms are the UTF-8 bytes on Linux.
    std::string getSystemPath(bool viaFSRef, bool fileSystemRepresentation) const;
    // getSystemPath(true, true).
    std::string getFilesystemPath() const;
    // The reference of the existing item; `isDirectory` (may be null) receives whether it is a
    // folder. With `resolveAlias` an alias file yields its target. False when the item does not
    // exist.
    bool getFSRef(FSRef& ref, bool resolveAlias, unsigned char* isDirectory) const;

    // The colon path of the UTF-8 POSIX path `posix`, in Unicode form C; empty on failure.
    static std::string POSIX2HFSPath(const unsigned char* posix);
    // The colon path of an existing item; false on failure or for an empty path.
    static bool getFullFromFSRef(const FSRef& ref, std::string& full);

    const std::string& getFull() const { return m_strFull; }
    const std::string& getVolume() const { return m_strVolume; }
    const std::string& getDirectory() const { return m_strDirectory; }
    const std::string& getName() const { return m_strName; }
    const std::string& getExtension() const { return m_strExtension; }
    const std::string& getSubpath() const { return m_strSubpath; }
    const FileTypeDescr* getType() const { return m_pType; }
    eMode getMode() const { return m_eMode; }
    // A file whose volume or directory is empty (a bare or relative name).
    bool isIncomplete() const { return m_bIncomplete; }
    // A package folder (such as <Name>.app) that is treated as a file.
    bool isBundle() const { return m_bBundle; }
    // The alias this value was resolved from, or null.
    const FileName* getAliasOrigin() const { return m_pAliasOrigin; }

private:
    friend class FileSearch; // fills the full path of the items it finds before initFromFSRef

    std::string m_strFull;      // colon path without the container sub-path
    std::string m_strVolume;    // without ':'
    std::string m_strDirectory; // ":a:b:", ":" for a volume
    std::string m_strName;      // last component without its extension
    std::string m_strExtension; // from the last '.', the '.' included
    std::string m_strSubpath;   // "<item...", or empty
    const FileTypeDescr* m_pType = nullptr;
    eMode m_eMode = eModeUnset;
    FileName* m_pAliasOrigin = nullptr; // owned
    bool m_bIncomplete = false;
    bool m_bBundle = false;
};

// Splits the colon path `full` by its text alone (all four outputs are cleared first) and returns
// the kind it names: file when there is a name, else directory when there is a directory, else
// volume when there is a volume, else unset. With `kind` volume a text without ':' is a volume
// name; otherwise it is a bare file name.
FileName::eMode splitPath(const std::string& full, FileName::eMode kind, std::string& volume,
                          std::string& directory, std::string& name, std::string& extension);

// The POSIX path of the bundle that holds the running code (<Name>.app), in Unicode form C;
// empty outside a bundle. Worked out on the first call and kept for the process.
const boost::filesystem::path& getCurrentBundlePath();

} // namespace Orvo::Vosk
