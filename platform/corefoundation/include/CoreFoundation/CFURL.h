#pragma once
// Core Foundation URLs: immutable, safe to share between threads.
//
// A URL keeps its text in the percent-encoded ASCII form ("file:///tmp/a%20b/"). File URLs made
// from paths encode every byte outside the unreserved set (letters, digits, "-._~") except "/";
// paths taken out of a URL are decoded, and an invalid escape, an escaped NUL or (for paths
// returned as strings) bytes that are not UTF-8 give NULL or false. A relative reference made
// with a base URL is resolved against it at creation; relative file-system paths are taken
// relative to the current folder.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

using CFURLRef = const struct __CFURL*;

using CFURLPathStyle = CFIndex;
enum : CFURLPathStyle {
    kCFURLPOSIXPathStyle = 0,
    kCFURLHFSPathStyle = 1,
    kCFURLWindowsPathStyle = 2,
};

CFTypeID CFURLGetTypeID();

// Creation from URL text: NULL when the text holds characters that a URL cannot hold or a "%"
// that is not followed by two hexadecimal digits.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// Creation from URL text in bytes of `encoding` (NULL when they are not valid in it); characters
// that a URL cannot hold are percent-encoded as UTF-8.
CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL);
// A file URL; `isDirectory` ends its path with "/". kCFURLPOSIXPathStyle and the colon style
// kCFURLHFSPathStyle (volume name first, then each folder followed by ":"; volumes are the root
// file system and the disks mounted below /media, /run/media and /mnt) are supported; other
// styles give NULL, as do an empty path and a colon path on an unknown volume.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// A file URL from the bytes of a POSIX path (at most `bufLen` bytes, up to a NUL).
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);

// The decoded path, NUL-terminated, without a trailing "/" (but for the root). False when it does
// not fit in `maxBufLen` bytes or cannot be decoded.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
// The decoded path in `pathStyle` (see CFURLCreateWithFileSystemPath), or NULL. The colon style
// ends the path of a directory URL with ":" and gives NULL for a URL of another scheme than "file".
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);

// The URL's text (get rule: owned by the URL).
CFStringRef CFURLGetString(CFURLRef anURL);
// Copies the URL's text; returns its length, or -1 when `bufferLength` is too small. A NULL buffer
// only measures.
CFIndex CFURLGetBytes(CFURLRef url, UInt8* buffer, CFIndex bufferLength);

// The last path component, decoded ("/" for the root).
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
// `pathComponent` is encoded as a file path is; `isDirectory` ends the new path with "/".
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory);
Boolean CFURLHasDirectoryPath(CFURLRef anURL);
// The scheme ("file"), or NULL for a URL without one.
CFStringRef CFURLCopyScheme(CFURLRef anURL);
