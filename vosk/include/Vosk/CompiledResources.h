// orvo::compiled_resources: registries of resources compiled into the program, addressed by name or by
// type and id. Nothing registers resources in this program, so every lookup fails; the bundle-resource
// storage tries them last and catches the failure.
#pragma once

#include "Vosk/ArrayRef.h"
#include "Vosk/Symbol.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace orvo {
namespace compiled_resources {

// Hash of a (resource type, id) key.
struct type_index_key_hash {
    std::size_t operator()(const std::pair<symbol, std::uint32_t>& key) const noexcept;
};

// The bytes of the resource of that name; throws std::runtime_error("resource not found") when absent.
array_ref<unsigned char const> resolve_resource_data(symbol name);

// The bytes of the resource of that type and id; throws std::runtime_error("resource not found") when
// absent.
array_ref<unsigned char const> resolve_resource_data(symbol type, std::uint32_t id);

} // namespace compiled_resources
} // namespace orvo
