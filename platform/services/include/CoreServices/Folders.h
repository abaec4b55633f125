#pragma once
// The Carbon Folder Manager: standard folders by domain and type, after the XDG base and user
// directories ($XDG_CONFIG_HOME/user-dirs.dirs; $HOME when unset, then the password database).
//
//   'cusr' current user's home   any domain                          $HOME
//   'docs' documents             kUserDomain, kOnAppropriateDisk     XDG_DOCUMENTS_DIR (~/Documents)
//   'µdoc' music                 kUserDomain, kOnAppropriateDisk     XDG_MUSIC_DIR (~/Music)
//   'pdoc' pictures              kUserDomain, kOnAppropriateDisk     XDG_PICTURES_DIR (~/Pictures)
//   'sdat' shared user data      any domain                          XDG_PUBLICSHARE_DIR (~/Public)
//   'apps' applications          kUserDomain                         ~/Applications
//                                kLocalDomain, kOnAppropriateDisk,   /opt
//                                kSystemDomain
//   'asup' application support   kUserDomain                         $XDG_DATA_HOME (~/.local/share)
//                                kLocalDomain, kOnAppropriateDisk    /usr/local/share
//                                kSystemDomain                       /usr/share
//   'pref' preferences           kUserDomain, kOnAppropriateDisk     the user's folder of
//                                kLocalDomain, kSystemDomain         OrvoPlatform/PreferencesFolders.h
//                                                                    ($XDG_CONFIG_HOME, ~/.config),
//                                                                    and the all-users one
//                                                                    ($XDG_CONFIG_DIRS, /etc/xdg)
//
// Other types and domains give fnfErr, as does a folder that does not exist unless
// `createFolder` is set, which makes it (with its parents, mode 0700 below the home folder). The
// user's preferences folder is made as a write of preferences makes it: one that cannot be made is
// said on standard error, once, as changes to preferences are not kept.
// Thread-safe.
#include <CoreServices/Files.h>

enum : FSVolumeRefNum {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kNetworkDomain = -32764,
    kUserDomain = -32763,
};

enum : OSType {
    kCurrentUserFolderType = 0x63757372,        // 'cusr'
    kDocumentsFolderType = 0x646F6373,          // 'docs'
    kMusicDocumentsFolderType = 0xB5646F63,     // 'µdoc'
    kPictureDocumentsFolderType = 0x70646F63,   // 'pdoc'
    kSharedUserDataFolderType = 0x73646174,     // 'sdat'
    kApplicationsFolderType = 0x61707073,       // 'apps'
    kApplicationSupportFolderType = 0x61737570, // 'asup'
    kPreferencesFolderType = 0x70726566,        // 'pref'
};

enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);
