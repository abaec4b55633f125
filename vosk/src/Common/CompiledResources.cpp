#include "Vosk/CompiledResources.h"

#include <stdexcept>
#include <unordered_map>

namespace orvo {
namespace compiled_resources {

namespace {

using resource_map = std::unordered_map<symbol, array_ref<unsigned char const>>;
using type_index_resource_map =
    std::unordered_map<std::pair<symbol, std::uint32_t>, array_ref<unsigned char const>, type_index_key_hash>;

resource_map& get_resource_map()
{
    static resource_map g_map = [] {
        resource_map map;
        map.max_load_factor(1.0f);
        return map;
    }();
    return g_map;
}

type_index_resource_map& get_type_index_resource_map()
{
    static type_index_resource_map g_map = [] {
        type_index_resource_map map;
        map.max_load_factor(1.0f);
        return map;
    }();
    return g_map;
}

} // namespace

std::size_t type_index_key_hash::operator()(const std::pair<symbol, std::uint32_t>& key) const noexcept
{
    const std::uint64_t h = key.first.hash();
    return static_cast<std::size_t>(h ^ (key.second + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)));
}

array_ref<unsigned char const> resolve_resource_data(symbol name)
{
    const resource_map& map = get_resource_map();
    const auto found = map.find(name);
    if (found == map.end()) {
        throw std::runtime_error("resource not found");
    }
    return found->second;
}

array_ref<unsigned char const> resolve_resource_data(symbol type, std::uint32_t id)
{
    const type_index_resource_map& map = get_type_index_resource_map();
    const auto found = map.find(std::make_pair(type, id));
    if (found == map.end()) {
        throw std::runtime_error("resource not found");
    }
    return found->second;
}

} // namespace compiled_resources
} // namespace orvo
