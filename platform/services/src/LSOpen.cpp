// LSOpenCFURLRef and the URL openers.
#include <CoreServices/LSOpen.h>
#include <CoreServices/MacErrors.h>
#include <OrvoPlatform/URLOpener.h>

#include <CoreFoundation/CFString.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace orvo::platform::services {

namespace {

struct Openers {
    SpawningURLOpener spawning;
    std::unique_ptr<URLOpener> installed;

    URLOpener& current() { return installed ? *installed : spawning; }
};

Openers& openers()
{
    static Openers s_openers;
    return s_openers;
}

} // namespace

namespace {

// Why the opener ended as it did; empty when it succeeded. xdg-open's statuses: 1 a wrong command
// line, 2 no such file, 3 no program to open it, 4 that program failed.
std::string failureOf(const std::string& program, int status)
{
    if (WIFSIGNALED(status))
        return program + " was ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0)
        return {};
    const int code = WEXITSTATUS(status);
    const std::string why = code == 2   ? "it does not exist"
                            : code == 3 ? "no program to open it was found"
                            : code == 4 ? "the program that opens it failed"
                                        : "";
    return program + " ended with status " + std::to_string(code) + (why.empty() ? "" : " (" + why + ")");
}

// Starts `program url` (looked up in PATH) and answers 0 with its pid in `pid`, or the error that
// kept it from starting. The program gets SIGPIPE at its default action, whatever this process does
// with it.
int spawn(std::string program, std::string url, pid_t& pid)
{
    posix_spawnattr_t attributes;
    int error = posix_spawnattr_init(&attributes);
    if (error != 0)
        return error;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    char* argv[] = {program.data(), url.data(), nullptr};
    if ((error = posix_spawnattr_setsigdefault(&attributes, &pipe)) == 0 &&
        (error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF)) == 0)
        error = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Why `program` could not be started: xdg-open missing names the package it comes with.
std::string startFailureOf(const std::string& program, int error)
{
    if (error == ENOENT)
        return "no " + program + " was found" + (program == "xdg-open" ? " (it comes with xdg-utils)" : "");
    return program + " could not be started (" + std::strerror(error) + ")";
}

} // namespace

SpawningURLOpener::SpawningURLOpener(std::string program, Say say)
    : m_program(std::move(program)), m_say(std::move(say))
{
    if (!m_say)
        m_say = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

bool SpawningURLOpener::open(const std::string& url)
{
    // The waiting thread starts first and starts the program itself, so that a thread that
    // cannot start leaves no child behind that nobody reaps. This thread waits only for the start.
    std::promise<int> started;
    std::future<int> result = started.get_future();
    try {
        std::thread([program = m_program, url, say = m_say, started = std::move(started)]() mutable {
            pid_t pid = 0;
            const int error = spawn(program, url, pid);
            started.set_value(error);
            if (error != 0)
                return;
            int status = 0;
            pid_t reaped;
            while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            if (reaped != pid)
                return;
            const std::string failure = failureOf(program, status);
            if (!failure.empty())
                say("Open: " + url + " could not be opened: " + failure);
        }).detach();
    } catch (const std::system_error& error) {
        m_say("Open: " + url + " could not be opened: no thread could start to wait for " + m_program + " (" +
              error.code().message() + ")");
        return false;
    }
    const int error = result.get();
    if (error != 0)
        m_say("Open: " + url + " could not be opened: " + startFailureOf(m_program, error));
    return error == 0;
}

std::unique_ptr<URLOpener> installURLOpener(std::unique_ptr<URLOpener> opener)
{
    std::unique_ptr<URLOpener> before = std::move(openers().installed);
    openers().installed = std::move(opener);
    return before;
}

} // namespace orvo::platform::services

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL)
{
    if (outLaunchedURL)
        *outLaunchedURL = nullptr;
    if (!inURL)
        return paramErr;
    CFStringRef scheme = CFURLCopyScheme(inURL);
    if (!scheme)
        return paramErr;
    CFRelease(scheme);
    const CFIndex length = CFURLGetBytes(inURL, nullptr, 0);
    if (length <= 0)
        return paramErr;
    std::vector<UInt8> bytes(static_cast<size_t>(length));
    CFURLGetBytes(inURL, bytes.data(), length);
    const std::string text(bytes.begin(), bytes.end());
    if (!orvo::platform::services::openers().current().open(text))
        return kLSApplicationNotFoundErr;
    return noErr;
}
