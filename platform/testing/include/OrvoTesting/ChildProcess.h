#pragma once
// Running part of a test in a forked child process, for what only another process shows (a file
// another writer stored, permissions that root would ignore).
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo_test {

// Runs `body` in a forked child and answers the child's exit status: body's result, 100 when the
// user could not be changed, 101 when the child did not exit. With `unprivileged`, a child of a
// process running as root runs as the user nobody, so that folder permissions apply. The child
// starts with a copy of this process's state, caches included.
inline int runInChild(const std::function<int()>& body, bool unprivileged)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

} // namespace orvo_test
