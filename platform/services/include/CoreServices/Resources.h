#pragma once
// The Resource Manager over bundle resource maps (CFBundleOpenBundleResourceMap): a resource of
// kind T (four characters) and number N is the file rsrc/<T>/<N> or rsrc/<T>/<N>.<name> of the
// map's folder, and its bytes are the file's contents. In <name> a ':' stands for a '/' of the
// resource name. A kind with a byte outside printable ASCII, or a missing kind or number, is no
// such resource (resNotFound).
//
// The Get1 calls look only in the current resource map. The handle they answer belongs to the
// map: the same handle for the same resource until DetachResource makes it the caller's (who
// then disposes of it with DisposeHandle) or ReleaseResource disposes of it. Handles a map still
// holds are disposed of once the map has been closed, at the next Get1 call.
// Thread-safe.
#include <CoreServices/MacErrors.h>
#include <CoreServices/MacMemory.h>
#include <CoreServices/MacTypes.h>

// The resource, or NULL (see ResError).
Handle Get1Resource(ResType theType, ResID theID);
// The resource named by the length-prefixed `name`, or NULL.
Handle Get1NamedResource(ResType theType, ConstStr255Param name);
// Extension: the file of the resource that Get1Resource would answer, opened for reading
// (close-on-exec) and not read, for a reader that maps the resource rather than copy it: a
// descriptor the caller closes, or -1 with ResError set as Get1Resource sets it.
int _Get1ResourceFile(ResType theType, ResID theID);
// Makes a handle of a resource map the caller's; resNotFound for any other handle.
void DetachResource(Handle theResource);
// Disposes of a handle that a resource map holds; resNotFound for any other handle.
void ReleaseResource(Handle theResource);
// The result of this thread's last Resource Manager call.
OSErr ResError();

// Resources larger than this are refused with memFullErr.
enum : Size { kMaxResourceSize = 256L * 1024 * 1024 };
