/*
 * Passes a logged line to the registered sinks, one after another in list order.
 */
#include "Vela/StyleSheetErrorsLogSource.h"

namespace Orvo::Vela {

std::vector<StyleSheetErrorsLogSource::tSink> StyleSheetErrorsLogSource::m_logSinks;

void StyleSheetErrorsLogSource::log(const std::string& line)
{
    for (const tSink& sink : m_logSinks)
        sink(line);
}

} // namespace Orvo::Vela
