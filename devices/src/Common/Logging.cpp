#include <Dax2/Logging.h>

#include "macOS/SystemLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <ostream>

namespace Orvo::Dax2::Logging {

uint32_t reportLevel = Error;
std::ostream* destinationStream[4] = {};
std::set<std::string> allowedCategories;
std::mutex mtxTrace;

namespace {

constexpr size_t kMessageBufferSize = 1024;

std::ostream* streamOfReportLevel()
{
    return reportLevel < std::size(destinationStream) ? destinationStream[reportLevel] : nullptr;
}

void writeToStandardOutput(const char* line)
{
    std::fputs(line, stdout);
}

std::atomic<LineWriter> s_lineWriter{&writeToStandardOutput};

} // namespace

bool isAllowedCategory(const char* category)
{
    return category && allowedCategories.count(category) != 0;
}

LineWriter setLineWriter(LineWriter writer)
{
    return s_lineWriter.exchange(writer ? writer : &writeToStandardOutput);
}

void printLine(const char* format, ...)
{
    char line[kMessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    if (std::vsnprintf(line, sizeof line, format, arguments) < 0)
        line[0] = '\0';
    va_end(arguments);
    s_lineWriter.load()(line);
}

namespace detail {

void __trace__msg(Level level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (std::ostream* stream = streamOfReportLevel()) {
        char message[kMessageBufferSize];
        std::vsnprintf(message, sizeof message, format, arguments);
        std::lock_guard<std::mutex> lock(mtxTrace);
        *stream << message;
        stream->flush();
    } else if (level == Error || level == Critical) {
        writeToSystemLog(level, format, arguments);
    }
    va_end(arguments);
}

} // namespace detail

} // namespace Orvo::Dax2::Logging
