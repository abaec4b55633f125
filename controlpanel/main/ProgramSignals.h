#pragma once
// The signals the program answers: SIGTERM, SIGINT and SIGHUP ask it to terminate once it runs,
// SIGUSR1 toggles the demo's interface. SIGPIPE is ignored, so that a write to a pipe nobody reads
// any more (standard error, say) fails and changes nothing else.
//
// SIGUSR1's handler is installed before the static constructors run (from an entry of the
// executable's .preinit_array), so one sent while the program starts waits until the watch below
// runs; only one that lands while the dynamic loader still runs meets the system's default. The
// termination signals keep the system's default action until the main queue is first served, and
// so end the program at once while it starts, as they would a program without handlers: the start
// can wait for good (on a display that never answers, on the running copies' lock), and an end
// then leaves nothing half-written (every file is written beside its name and renamed). A SIGHUP
// or SIGINT that the process was started with ignored (under nohup, as a shell's background job)
// stays ignored.
//
// A handler only sets its signal's flag and writes a wake-up byte into a pipe whose write end does
// not block (a full pipe already holds a wake-up), so it never blocks, keeps errno, and no kind of
// signal is lost however many come. Both ends of the pipe are closed on exec: a program started
// from here (xdg-open, a browser) gets neither. The handlers restart interrupted system calls.
//
// startSignalWatch's thread waits for the wake-ups with the handled signals blocked (they are
// delivered to the other threads), takes every flag and posts, on the main queue, `terminate` once
// for any termination signals and `toggle` once for SIGUSR1. SIGUSR1s that come close together may
// merge into one toggle, as the system already merges a signal sent again before it was delivered.

// Starts the watch and has the main queue's first pass take the termination signals; the
// callbacks run on the main queue, also for a SIGUSR1 that came before. Call it once, first thing
// in main. Without a pipe (none could be made) no handler was installed and the signals keep the
// system's default action. When the thread cannot be started, a line on standard error says so
// and the signals keep, or get, their default action: they end the program.
void startSignalWatch(void (*terminate)(), void (*toggle)());
