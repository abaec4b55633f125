/*
 * Stores string values by symbol, and its setter tells the caller whether the stored value
 * changed, so setting an equal value returns false.
 */
#include "Vela/AttributesMap.h"

namespace Orvo::Vela {

bool AttributesMap::setAttribute(orvo::symbol name, const std::string& value)
{
    auto [it, inserted] = emplace(name, value);
    if (inserted)
        return true;
    if (it->second == value)
        return false;
    it->second = value;
    return true;
}

const std::string* AttributesMap::getAttribute(orvo::symbol name) const
{
    auto it = find(name);
    // The pointer refers to the entry inside the map, so it must not be used once that entry is
    // erased.
    return it == end() ? nullptr : &it->second;
}

} // namespace Orvo::Vela
