#include "Vosk/Registry.h"

#include "Vosk/Autolock.h"

namespace Orvo::Vosk {

Registry::Impl* Registry::s_pImpl = nullptr;

int Registry::get(const char* key, std::vector<std::string>& values, eGetMode mode)
{
    DETAIL::Autolock lock;
    return s_pImpl ? s_pImpl->get(key, values, mode) : 0;
}

bool Registry::deInit()
{
    if (s_pImpl) {
        DETAIL::Autolock lock;
        s_pImpl->deInit();
        delete s_pImpl;
        s_pImpl = nullptr;
    }
    return true;
}

} // namespace Orvo::Vosk
