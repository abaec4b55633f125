#pragma once
// How the library log reaches the system log.
#include <Dax2/Logging.h>

#include <cstdarg>

namespace Orvo::Dax2::Logging::detail {

// Hands the message to the system log: Error at error priority, Critical at critical priority.
void writeToSystemLog(Level level, const char* format, va_list arguments);

} // namespace Orvo::Dax2::Logging::detail
