#include "Mirra/AcceleratorManager.h"

namespace Orvo::Mirra {

namespace {
// Bits 17 to 23 of an accelerator key: the keypad bit among them.
constexpr unsigned kMainKeyboardMask = 0xFF01FFFF;
} // namespace

void AcceleratorManagerImplMap::add(unsigned key, int command)
{
    m_map[key] = command;
}

void AcceleratorManagerImplMap::removeAll()
{
    m_map.clear();
}

int AcceleratorManagerImplMap::getCommand(unsigned key)
{
    auto found = m_map.find(key);
    if (found == m_map.end())
        found = m_map.find(key & kMainKeyboardMask);
    return found == m_map.end() ? 0 : found->second;
}

AcceleratorManager::AcceleratorManager() : m_pImpl(std::make_unique<AcceleratorManagerImplMap>()) {}

} // namespace Orvo::Mirra
