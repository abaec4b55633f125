#pragma once
// Autolock: holds the preferences lock, one recursive mutex that serialises every preferences
// operation of the library (opening keys, reading, writing and removing values, the old
// Registry calls), for the life of the guard.
#include <mutex>

namespace Orvo::Vosk::DETAIL {

class Autolock {
public:
    Autolock() { s_mutex.lock(); }
    ~Autolock() { s_mutex.unlock(); }
    Autolock(const Autolock&) = delete;
    Autolock& operator=(const Autolock&) = delete;

    static std::recursive_mutex s_mutex;
};

} // namespace Orvo::Vosk::DETAIL
