#pragma once
// The running applications of this user, by bundle identifier: each running application holds a
// lock on a file "<identifier>.<pid>.lock" in a per-user runtime folder ($XDG_RUNTIME_DIR/orvo/running,
// or /tmp/orvo-<uid>/running without it; folders made with mode 0700 and refused unless they are
// the user's own, not links). A file whose lock nobody holds is left from a process that ended, and
// is removed when seen.
//
// Registering and counting happen under an exclusive lock on "<identifier>.lock", and a process
// registers its own identifier (once) inside its first count of it, so of two copies started
// together exactly one sees the other. A process's file records where it shows, in one line:
// "display <name>" (the installed display back-end's displayName()) or "no display". Main thread.
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvo::platform::appkit {

// Another running copy, as its file records where it shows. The file is read as untrusted text
// (a copy of an older version left it empty, or anything may be there): only a first line of one
// of the two forms above counts.
struct RunningCopy {
    enum class Shows {
        Unknown,       // no record of those forms
        WithoutScreen, // "no display"
        OnDisplay,     // "display <name>"
    };
    pid_t pid = 0;
    Shows shows = Shows::Unknown;
    std::string display; // OnDisplay: the name, 1 to 100 bytes of printable ASCII without blanks
};

// The single-instance step of a starting process, in one pass under the lock on
// "<identifier>.lock": when other processes hold a lock for `identifier`, answers them (in
// ascending pid order) and leaves this process unregistered; otherwise registers this one (as its
// first count of its own identifier would) and answers none. None, with nothing registered, for
// an identifier that cannot name a file or when the folder cannot be had.
std::vector<RunningCopy> registerUnlessAnotherRuns(const std::string& identifier);

// The processes of the user that hold a lock for `identifier`, in ascending order; this process is
// among them when `identifier` is `ownIdentifier`, which it registers on first use. Empty for an
// identifier that cannot name a file (empty, starting with '.', holding '/') or when the folder
// cannot be had.
std::vector<pid_t> runningProcessesWithBundleIdentifier(const std::string& identifier,
                                                        const std::string& ownIdentifier);

// The folder the locks are in ("" when it cannot be had); made on first use.
std::string runningApplicationsFolder();

} // namespace orvo::platform::appkit
