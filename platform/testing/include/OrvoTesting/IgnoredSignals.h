#pragma once
// What a child program does with signals this process ignores: a scope in which this process
// ignores a signal, a shell line with which a child records its set of ignored signals, and a
// test of that record.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <string>

namespace orvo_test {

// Ignores `signal` until the scope ends, then restores its action before.
class ScopedIgnoredSignal {
public:
    explicit ScopedIgnoredSignal(int signal) : m_signal(signal)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        EXPECT_EQ(sigaction(m_signal, &ignore, &m_before), 0);
    }
    ~ScopedIgnoredSignal() { sigaction(m_signal, &m_before, nullptr); }
    ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
    ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

private:
    int m_signal;
    struct sigaction m_before {};
};

// A line of a /bin/sh script that writes the script's own SigIgn mask (hexadecimal, as
// /proc/<pid>/status gives it) to `file`, with shell builtins only.
inline std::string recordIgnoredSignalsLine(const std::string& file)
{
    return "while read -r key value; do if [ \"$key\" = SigIgn: ]; then echo \"$value\"; fi; done"
           " < /proc/$$/status > '" +
           file + "'\n";
}

// Whether a SigIgn mask holds `signal`; a text that is no mask fails the test.
inline bool maskHolds(const std::string& mask, int signal)
{
    try {
        return (std::stoull(mask, nullptr, 16) >> (signal - 1)) & 1;
    } catch (const std::exception&) {
        ADD_FAILURE() << "no signal mask: \"" << mask << "\"";
        return false;
    }
}

} // namespace orvo_test
