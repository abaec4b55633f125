#pragma once
// CharSequence: a non-owning view of UTF-8 text, {pointer, length}; the common string argument of
// the libraries. The text need not end with a NUL; the viewed bytes must outlive the view.
#include <cstddef>
#include <cstring>
#include <string>

namespace Orvo::Vosk {

class CharSequence {
public:
    constexpr CharSequence() noexcept = default;
    // A null pointer gives the empty view.
    CharSequence(const char* text) noexcept : m_pData(text), m_uSize(text ? std::strlen(text) : 0) {}
    constexpr CharSequence(const char* data, size_t size) noexcept : m_pData(data), m_uSize(data ? size : 0)
    {
    }
    CharSequence(const std::string& text) noexcept : m_pData(text.data()), m_uSize(text.size()) {}

    // The first byte; never null for a non-empty view.
    constexpr const char* data() const noexcept { return m_pData; }
    constexpr size_t size() const noexcept { return m_uSize; }
    constexpr bool empty() const noexcept { return m_uSize == 0; }
    std::string str() const { return m_uSize ? std::string(m_pData, m_uSize) : std::string(); }

    // Byte-wise comparison: below 0, 0 or above 0, as std::string::compare.
    int compare(const CharSequence& other) const noexcept
    {
        size_t common = m_uSize < other.m_uSize ? m_uSize : other.m_uSize;
        int result = common ? std::memcmp(m_pData, other.m_pData, common) : 0;
        if (result != 0)
            return result;
        return m_uSize < other.m_uSize ? -1 : (m_uSize > other.m_uSize ? 1 : 0);
    }

private:
    const char* m_pData = nullptr;
    size_t m_uSize = 0;
};

inline bool operator==(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) == 0;
}
inline bool operator!=(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) != 0;
}
inline bool operator<(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) < 0;
}
inline bool operator<=(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) <= 0;
}
inline bool operator>(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) > 0;
}
inline bool operator>=(const CharSequence& a, const CharSequence& b) noexcept
{
    return a.compare(b) >= 0;
}

} // namespace Orvo::Vosk
