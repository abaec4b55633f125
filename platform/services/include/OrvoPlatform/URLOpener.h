#pragma once
// Where LSOpenCFURLRef hands the URLs it opens. The default opener starts `xdg-open URL` with
// posix_spawnp and an argument vector (never a shell) and reaps it from a thread of its own, so the
// main loop never waits for it; success means it was started. The text it gets is always a whole
// URL with a scheme, so it cannot be read as an option. Main thread.
#include <memory>
#include <string>

namespace orvo::platform::services {

class URLOpener {
public:
    virtual ~URLOpener() = default;
    // Opens the URL (its absolute text, with a scheme); false when nothing could be started.
    virtual bool open(const std::string& url) = 0;
};

// Starts `program url` (looked up in PATH), without a shell.
class SpawningURLOpener final : public URLOpener {
public:
    explicit SpawningURLOpener(std::string program = "xdg-open") : m_program(std::move(program)) {}
    bool open(const std::string& url) override;

private:
    std::string m_program;
};

// Installs `opener` (null: the default one again) and answers the one before, null when it was
// the default.
std::unique_ptr<URLOpener> installURLOpener(std::unique_ptr<URLOpener> opener);

} // namespace orvo::platform::services
