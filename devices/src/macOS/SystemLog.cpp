#include "macOS/SystemLog.h"

#include <asl.h>

namespace Orvo::Dax2::Logging::detail {

void writeToSystemLog(Level level, const char* format, va_list arguments)
{
    asl_vlog(nullptr, nullptr, level == Critical ? ASL_LEVEL_CRIT : ASL_LEVEL_ERR, format, arguments);
}

} // namespace Orvo::Dax2::Logging::detail
