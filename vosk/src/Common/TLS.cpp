#include "Vosk/TLS.h"

namespace Orvo::Vosk {

pthread_key_t TLS::m_aThreadFlagKey = 0;
bool TLS::m_bIsInit = false;

void TLS::init()
{
    if (m_bIsInit)
        return;
    pthread_key_t key = 0;
    bool made = pthread_key_create(&key, nullptr) == 0;
    // Key 0 is a valid key here but stands for "no key" in m_aThreadFlagKey: leave it taken and
    // use the next one.
    if (made && key == 0)
        made = pthread_key_create(&key, nullptr) == 0;
    m_aThreadFlagKey = made ? key : 0;
    m_bIsInit = true;
}

void TLS::deInit()
{
    if (m_aThreadFlagKey != 0) {
        pthread_key_delete(m_aThreadFlagKey);
        m_aThreadFlagKey = 0;
    }
    m_bIsInit = false;
}

} // namespace Orvo::Vosk
