#pragma once
// Writing the program's own files so that neither a crash nor a link planted in their folder can
// damage them or anything else: the one way the layer and the programs replace a file of theirs.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace orvo::platform {

// Replaces the file at `path` with `size` bytes from `bytes`, so that a crash leaves the old content
// or the new one: a temporary in the same folder, unnamed where the file system offers that (else
// `.<name>.orvo-tmp-XXXXXX`, created exclusively, never through a link), written in full, given
// `mode`, flushed to disk, given a unique name `.<name>.orvo-tmp-XXXXXX` and renamed over `path`;
// then the folder is flushed. A link at `path` is replaced, not followed. Temporaries of that
// pattern that a crash left (regular files of this user, a minute old) are removed first; no other
// file is. The folder must exist.
// Answers empty on success, else one line that says what failed and why (the temporary is then
// removed). A folder that cannot be flushed after the rename is said on standard error, once per
// folder, and is no failure: the file is written.
std::string writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode = 0600);

// Moves the file at `path` aside, to the first free name of `<path>.bak`, `<path>.bak.1` up to
// `<path>.bak.99`, so that a file the program cannot use is kept rather than written over. Nothing
// there is replaced, a planted link included (a rename that never replaces, else a hard link and
// then the unlink of `path`). Answers the name used, or empty with `error` set to one line that
// says what failed and why; `path` is then left as it is.
std::string keepFileAside(const std::string& path, std::string& error);

// Makes `folder` and the missing folders above it, each with `mode`. Empty on success (also when
// it exists as a folder, or a link to one), else one line that says what failed and why.
std::string makeFolders(const std::string& folder, mode_t mode = 0700);

} // namespace orvo::platform
