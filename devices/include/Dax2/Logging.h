#pragma once
// Logging: the device library's diagnostic lines. A message goes to the output stream registered for
// the current report level or, when none is, to the system log: level Error at error priority,
// Critical at critical priority; levels Debug and Detail are then dropped.
//
// The configuration is fixed at start-up (report level Error, no streams, no allowed categories) and
// nothing changes it afterwards, so it is read without a lock. Any thread may write a message;
// writes to a stream are serialised by mtxTrace. Nothing calls back.
//
// Apart from those, a few lines are for whoever runs the program (a device that left in the middle
// of a read): printLine writes them to the standard output, or to the writer set with
// setLineWriter (tests keep them with the test that caused them).
//
// Call sites use the macros below. A Detail message is written only when the report level is at most
// Detail and its category is allowed; an Error or Critical message when the report level is at most
// its own level. Each format begins with "%s: ", which the macros fill with the category or class.
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>

namespace Orvo::Dax2::Logging {

// A higher level is more severe.
enum Level : uint32_t {
    Debug = 0,
    Detail = 1,
    Error = 2,
    Critical = 3,
};

// Messages below this level are not written. Error at start.
extern uint32_t reportLevel;
// One stream per report level, all null at start; the one of the current report level takes every
// message written.
extern std::ostream* destinationStream[4];
// The categories whose Detail messages are written; empty at start.
extern std::set<std::string> allowedCategories;
// Serialises writes to a stream.
extern std::mutex mtxTrace;

bool isAllowedCategory(const char* category);

// Takes one line of printLine, with its newline. Called on the writing thread.
using LineWriter = void (*)(const char* line);
// Makes `writer` take printLine's lines (null: the standard output again); answers the one before.
LineWriter setLineWriter(LineWriter writer);
// Writes one line for whoever runs the program; the format ends with its newline. A line is cut to
// 1023 bytes.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace detail {
// Writes one message as described above. A message for a stream is cut to 1023 bytes.
void __trace__msg(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace detail

} // namespace Orvo::Dax2::Logging

// A Detail message of `category` (a C text); the category fills the format's leading "%s".
#define DAX2_TRACE_DETAIL(category, format, ...)                                                             \
    do {                                                                                                     \
        if (::Orvo::Dax2::Logging::reportLevel <= ::Orvo::Dax2::Logging::Detail &&                           \
            ::Orvo::Dax2::Logging::isAllowedCategory(category))                                              \
            ::Orvo::Dax2::Logging::detail::__trace__msg(::Orvo::Dax2::Logging::Detail, format, category,     \
                                                        ##__VA_ARGS__);                                      \
    } while (0)

// An Error (or, with DAX2_TRACE_CRITICAL, Critical) message of the class `name`; no category test.
#define DAX2_TRACE_ERROR(name, format, ...)                                                                  \
    do {                                                                                                     \
        if (::Orvo::Dax2::Logging::reportLevel <= ::Orvo::Dax2::Logging::Error)                              \
            ::Orvo::Dax2::Logging::detail::__trace__msg(::Orvo::Dax2::Logging::Error, format, name,          \
                                                        ##__VA_ARGS__);                                      \
    } while (0)
#define DAX2_TRACE_CRITICAL(name, format, ...)                                                               \
    do {                                                                                                     \
        if (::Orvo::Dax2::Logging::reportLevel <= ::Orvo::Dax2::Logging::Critical)                           \
            ::Orvo::Dax2::Logging::detail::__trace__msg(::Orvo::Dax2::Logging::Critical, format, name,       \
                                                        ##__VA_ARGS__);                                      \
    } while (0)
