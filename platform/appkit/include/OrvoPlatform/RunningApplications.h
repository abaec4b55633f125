#pragma once
// The running applications of this user, by bundle identifier: each running application holds a
// lock on a file "<identifier>.<pid>.lock" in a per-user folder, runningApplicationsFolder(). A
// file whose lock nobody holds is left from a process that ended, and is removed when seen; one
// that cannot be looked at (no descriptor, no lock to give) counts as running and is kept.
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
// an identifier that cannot name a file or when the folder cannot be had; where the folder is had
// but its locks cannot be, that is said on standard error in one line, as for the folder (one
// such line per process).
std::vector<RunningCopy> registerUnlessAnotherRuns(const std::string& identifier);

// The processes of the user that hold a lock for `identifier`, in ascending order; this process is
// among them when `identifier` is `ownIdentifier`, which it registers on first use. Empty for an
// identifier that cannot name a file (empty, starting with '.', holding '/') or when the folder
// cannot be had.
std::vector<pid_t> runningProcessesWithBundleIdentifier(const std::string& identifier,
                                                        const std::string& ownIdentifier);

// The folder the locks are in, chosen, made and checked on first use and kept for the life of the
// process: <state>/orvo/running/<machine>, where <state> is ~/.local/state in the home the password
// database names for the user (made with mode 0700 when missing), whatever HOME and the XDG
// variables say, so that every copy of the user's finds every other however it was started, and
// <machine> the host name, so that machines sharing a home keep apart. Tests give each run its own
// folder with ORVO_RUNNING_BASE, an absolute path: the locks are then in $ORVO_RUNNING_BASE/orvo/running.
// The base must be a folder of the user's own that no one else may write in, which no other user
// can make first; "orvo" and the folders below it are made with mode 0700, one of the user's own
// open to others is closed to them (mode 0700), and a link, anything but a folder, or a folder of
// someone else's is never used. "" when no folder can be had, which is said on standard error in
// one line; the guard against a second copy is then off and the program runs on.
std::string runningApplicationsFolder();

} // namespace orvo::platform::appkit
