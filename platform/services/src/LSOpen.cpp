// LSOpenCFURLRef and the URL openers.
#include <CoreServices/LSOpen.h>
#include <CoreServices/MacErrors.h>
#include <OrvoPlatform/URLOpener.h>

#include <CoreFoundation/CFString.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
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

bool SpawningURLOpener::open(const std::string& url)
{
    std::string program = m_program;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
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
