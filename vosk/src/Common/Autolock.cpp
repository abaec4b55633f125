#include "Vosk/Autolock.h"

namespace Orvo::Vosk::DETAIL {

std::recursive_mutex Autolock::s_mutex;

} // namespace Orvo::Vosk::DETAIL
