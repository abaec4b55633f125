#include <Dax2/Timestamp.h>

#include <Vosk/Timer.h>

namespace Orvo::Dax2 {

uint64_t Timestamp::now()
{
    return Orvo::Vosk::Timer::getCurrentTicks();
}

} // namespace Orvo::Dax2
