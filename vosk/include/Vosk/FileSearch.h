#pragma once
// FileSearch: walks a folder for the files of one type, one result per findNext.
//
// Visible items only: names beginning with '.', invisible items and (without kIncludeAliases)
// alias files (symbolic links) are skipped, as are folders the user may not list. With
// kRecursive the search enters each folder as it meets it (depth first), down to kMaxLevels - 1
// levels below the start folder; deeper folders, and folders already being walked higher up
// (an alias leading back up the tree), are not entered.
//
// Which items are returned: a search for a file type returns files of that type. A search for
// the Unknown type returns every file; with kRecursive it also returns the folders it enters
// (without kRecursive no folders). A search for the Directory type returns folders only.
//
// Not thread-safe: one search belongs to one thread.
#include <memory>
#include <string>
#include <vector>

#include <Vosk/FileName.h>

namespace Orvo::Vosk {

class FileTypeDescr;

class FileSearch {
public:
    enum : unsigned {
        kRecursive = 1,       // descend into sub-folders
        kIncludeAliases = 2,  // return alias files, resolved to their targets
        kBundlesAsFolders = 8 // enter bundles as folders
    };
    // The start folder and at most 99 folders below it.
    static constexpr int kMaxLevels = 100;

    FileSearch(const FileTypeDescr* type, const FileName& folder, unsigned flags);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // The next match in `result` (cleared first); `level` (may be null) receives its depth, 0 for
    // the start folder. False when the search is over.
    bool findNext(FileName& result, int* level);

private:
    struct Level;

    bool matchesFolder() const;
    bool matchesFile(const FileName& name) const;
    // Whether the folder at `path` is the folder of a level up to the current one (an alias
    // that leads back up the tree).
    bool isOpenAbove(const std::string& path) const;

    unsigned m_uFlags;
    const FileTypeDescr* m_pType;
    int m_iLevel = 0;
    std::vector<Level> m_collLevels;      // kMaxLevels entries
    std::unique_ptr<FSRef> m_pNextFolder; // the folder to open at the level marked for opening
};

} // namespace Orvo::Vosk
