#pragma once
// Environment variables set or unset for the life of an object and restored after it.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orvo_test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // Sets `name` to `value`, or unsets it when `value` is null.
    ScopedEnv(const char* name, const char* value) { set(name, value); }
    ScopedEnv(const char* name, const std::string& value) { set(name, value.c_str()); }
    ~ScopedEnv() { restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets the variable, or unsets it when `value` is null; the value it had before the object first
    // changed it comes back with restore().
    void set(const std::string& name, const char* value)
    {
        bool saved = false;
        for (const Saved& old : m_saved)
            saved = saved || old.name == name;
        if (!saved) {
            const char* old = std::getenv(name.c_str());
            m_saved.push_back({name, old ? std::make_optional<std::string>(old) : std::nullopt});
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    // Puts back the variables changed so far, last changed first.
    void restore()
    {
        for (auto old = m_saved.rbegin(); old != m_saved.rend(); ++old) {
            if (old->value)
                setenv(old->name.c_str(), old->value->c_str(), 1);
            else
                unsetenv(old->name.c_str());
        }
        m_saved.clear();
    }

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value; // none: was not set
    };
    std::vector<Saved> m_saved;
};

} // namespace orvo_test
