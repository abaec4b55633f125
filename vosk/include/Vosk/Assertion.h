#pragma once
// Assertion: how every library reports a broken internal promise.
//
// DoFail tells the user in a modal message box (Message::show, main thread) and ends the process
// with exit status 1, or throws Assertion::exception when s_bThrowException is set. It may be
// called from any thread; a second report while one is under way ends the process at once,
// without a second box. The hooks run on the reporting thread.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace Orvo::Vosk {

class Assertion {
public:
    // What DoFail throws in exception mode: the file name, line and text after DoFail's checks
    // (a refused or missing name or text is null). The pointers are the caller's own.
    class exception : public std::exception {
    public:
        exception(const char* file, int line, const char* text) noexcept
            : m_pFile(file), m_iLine(line), m_pText(text)
        {
        }
        ~exception() override;
        // "Assertion in <file>:<line> <text>", or without " <text>" when there is none; formatted
        // into one buffer shared by all exceptions, which each call overwrites.
        const char* what() const noexcept override;

        const char* file() const noexcept { return m_pFile; }
        int line() const noexcept { return m_iLine; }
        const char* text() const noexcept { return m_pText; }

    private:
        const char* m_pFile;
        int m_iLine;
        const char* m_pText;
    };

    using PreAssertionHandler = void (*)(const char* file, int line);
    using TerminationHandler = void (*)();

    // Reports a failed assertion at `file`:`line` with an optional `text` (null for none) and never
    // returns. A name or text holding a byte of 0x80 or above, or of 1024 bytes or more, is dropped.
    [[noreturn]] static void DoFail(const char* file, int line, const char* text);

    // Stores the silent switch; reporting does not consult it.
    static void setSilent(bool silent) { s_bSilent = silent; }

    static bool s_bThrowException;                    // throw instead of showing the box
    static PreAssertionHandler s_PreAssertionHandler; // called before the box
    static TerminationHandler s_TerminationHandler;   // called after the box, before the process ends
    static bool s_bSilent;
};

// How many reports may still start; a report takes one and ends the process.
extern std::atomic<int32_t> s_iAssertReenter;

// The library's log file; when set, trace lines go there instead of the standard error stream.
extern FILE* s_fErr;
// Closes the library log file when it is open and clears it.
void fcloseall();

} // namespace Orvo::Vosk

// Reports a failed assertion unless `cond` holds; `text` may be null.
#define VOSK_ASSERT(cond, text)                                                                              \
    ((cond) ? static_cast<void>(0) : ::Orvo::Vosk::Assertion::DoFail(__FILE__, __LINE__, (text)))
