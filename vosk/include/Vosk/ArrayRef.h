// orvo::array_ref: a non-owning view of a block of elements, {pointer, length}.
#pragma once

#include <cstddef>

namespace orvo {

template <class T> class array_ref {
public:
    constexpr array_ref() noexcept = default;
    constexpr array_ref(T* data, std::size_t size) noexcept : m_pData(data), m_uSize(size) {}

    constexpr T* data() const noexcept { return m_pData; }
    constexpr std::size_t size() const noexcept { return m_uSize; }
    constexpr bool empty() const noexcept { return m_uSize == 0; }

    constexpr T* begin() const noexcept { return m_pData; }
    constexpr T* end() const noexcept { return m_pData + m_uSize; }

private:
    T* m_pData = nullptr;
    std::size_t m_uSize = 0;
};

} // namespace orvo
