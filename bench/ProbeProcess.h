#pragma once
// The programs that the figure benchmarks start and watch from outside: a probe with extra
// environment variables, its standard input a pipe (closing it asks the probe programs to end) and
// its standard output a pipe or nowhere; its resident memory and CPU time read from /proc; the
// median of a few runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace orvo_bench {

struct Probe {
    pid_t pid = -1;
    int input = -1;         // the probe's standard input
    FILE* output = nullptr; // its standard output, null when it goes nowhere
};

// Starts `path` with `args`; `env` ("NAME=value") is added to this process's environment and
// overrides the same names in it. With `readOutput` false the probe's standard output and error go
// to /dev/null.
inline Probe launch(const char* path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, bool readOutput = true)
{
    int in[2], out[2] = {-1, -1};
    if (pipe(in) != 0 || (readOutput && pipe(out) != 0))
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    if (readOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> variables = env;
    for (char** e = environ; *e; ++e) {
        const std::string variable(*e);
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv{const_cast<char*>(path)};
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Probe probe;
    if (posix_spawn(&probe.pid, path, &actions, nullptr, argv.data(), envp.data()) != 0)
        probe.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    probe.input = in[1];
    if (readOutput) {
        close(out[1]);
        probe.output = fdopen(out[0], "r");
    }
    return probe;
}

// Waits for a line of the probe's that starts with `word`; answers the number after it (0 for none),
// or -1 when the probe ended first.
inline long awaitLine(Probe& probe, const char* word)
{
    char line[128];
    while (probe.output && std::fgets(line, sizeof line, probe.output)) {
        const std::string text(line);
        if (text.rfind(word, 0) == 0)
            return std::atol(text.c_str() + std::char_traits<char>::length(word));
    }
    return -1;
}

inline long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The CPU time all threads of the process have run so far, in nanoseconds (the scheduler's own
// count, finer than the accounting ticks); -1 when it cannot be read.
inline long long cpuNanos(pid_t pid)
{
    long long total = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
         !error && it != end; it.increment(error)) {
        long long run = 0;
        std::ifstream(it->path() / "schedstat") >> run;
        total += run;
    }
    return error ? -1 : total;
}

// Ends the probe: sends `sig` first when it is not 0, closes its standard input and waits for it.
inline void finish(Probe& probe, int sig = 0)
{
    if (sig && probe.pid > 0)
        kill(probe.pid, sig);
    if (probe.input >= 0)
        close(probe.input);
    if (probe.output)
        std::fclose(probe.output);
    int status = 0;
    if (probe.pid > 0)
        waitpid(probe.pid, &status, 0);
    probe = {};
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace orvo_bench
