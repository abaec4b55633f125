// orvo::symbol: an interned string.
//
// Every distinct text exists once in a process-wide table; a symbol is a handle to that one entry, so two
// symbols are equal exactly when they hold the same entry, and comparing, copying or hashing a symbol costs
// one pointer operation. Entries are never changed or freed, and the table itself is never destroyed:
// symbols stay valid, and can still be made, during static destruction.
//
// Threads: making a symbol locks the table's one mutex; reading, comparing and hashing take no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace orvo {

class symbol {
public:
    // One entry of the symbol table; defined in Symbol.cpp.
    struct entry;

    // The empty symbol.
    symbol();

    // The symbol of the text, added to the table when new. Interning keeps the text for the life of the
    // process, which is why these constructors are explicit.
    explicit symbol(const std::string& text);
    // Exactly the length bytes at text; a NUL among them is part of the text.
    symbol(const char* text, std::size_t length);

    // The interned text; the reference stays valid for the life of the process.
    const std::string& string() const noexcept;

    // The hash stored with the entry (h = h * 65599 + byte, bytes taken as signed).
    std::uint64_t hash() const noexcept;

    // True when the text equals the NUL-terminated text, byte for byte.
    bool operator==(const char* text) const noexcept;

    friend bool operator==(symbol a, symbol b) noexcept { return a.m_pEntry == b.m_pEntry; }
    friend bool operator!=(symbol a, symbol b) noexcept { return a.m_pEntry != b.m_pEntry; }

private:
    const entry* m_pEntry;
};

// Writes the symbol's whole text.
std::ostream& operator<<(std::ostream& stream, symbol sym);

} // namespace orvo

namespace std {
template <> struct hash<orvo::symbol> {
    std::size_t operator()(orvo::symbol sym) const noexcept { return static_cast<std::size_t>(sym.hash()); }
};
} // namespace std
