#include "Vosk/Registry2.h"

#include <new>

namespace Orvo::Vosk {

static_assert(sizeof(DETAIL::Registry2KeyCF) <= Registry2::tKey::kStorageSize,
              "tKey's storage holds one key");
static_assert(alignof(DETAIL::Registry2KeyCF) <= alignof(std::max_align_t),
              "tKey's storage is aligned for a key");

void Registry2::tKey::createData()
{
    disposeData();
    new (m_storage) DETAIL::Registry2KeyCF();
    m_bHasData = true;
}

void Registry2::tKey::disposeData()
{
    if (!m_bHasData)
        return;
    data()->~Registry2KeyCF();
    m_bHasData = false;
    for (unsigned char& byte : m_storage)
        byte = 0;
}

bool Registry2::tKey::open(const std::string& domain, unsigned mode)
{
    return m_bHasData && data()->open(domain, mode);
}

void Registry2::tKey::flush() const
{
    if (m_bHasData)
        data()->flush();
}

bool Registry2::tKey::setValueBool(const char* name, bool value)
{
    return m_bHasData && name && data()->setValue(name, value ? 1 : 0);
}

bool Registry2::tKey::getValueBool(const char* name, bool& value) const
{
    int stored = 0;
    if (!m_bHasData || !name || !data()->getValue(name, stored))
        return false;
    value = stored != 0;
    return true;
}

} // namespace Orvo::Vosk
