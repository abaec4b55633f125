#pragma once
// Where LSOpenCFURLRef hands the URLs it opens. The default opener starts `xdg-open URL` with
// posix_spawnp and an argument vector (never a shell), with SIGPIPE at its default action, and
// waits for it on a thread of its own, so the main loop never waits for it; success means it was
// started. A failure to start it, or its ending with a failure later (it found no browser or
// viewer, say), is said in one line on standard error. The text it gets is always a whole URL
// with a scheme, so it cannot be read as an option. Main thread.
#include <functional>
#include <memory>
#include <string>

namespace orvo::platform::services {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    // Opens the URL (its absolute text, with a scheme); false when nothing could be started.
    virtual bool open(const std::string& url) = 0;
};

// Starts `program url` (looked up in PATH), without a shell, and reaps it. A program that ends
// with a failure is said through `say` (on the reaping thread), by default on standard error; so
// is a program that cannot be started, with the cause (none found, or the process limit, say), and
// open answers false. The reaping thread starts before the program: when it cannot start (the
// thread limit), that is said and open answers false with nothing started. One line each time.
class SpawningURLOpener final : public URLOpener {
public:
    using Say = std::function<void(const std::string& line)>;
    explicit SpawningURLOpener(std::string program = "xdg-open", Say say = {});
    bool open(const std::string& url) override;

private:
    std::string m_program;
    Say m_say;
};

// Installs `opener` (null: the default one again) and answers the one before, null when it was
// the default.
std::unique_ptr<URLOpener> installURLOpener(std::unique_ptr<URLOpener> opener);

} // namespace orvo::platform::services
