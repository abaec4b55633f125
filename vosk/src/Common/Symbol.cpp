#include "Vosk/Symbol.h"

#include <cstring>
#include <mutex>
#include <ostream>

namespace orvo {

// Buckets are circular singly linked lists; an empty bucket's head links to itself.
struct symbol_link {
    const symbol_link* next;
};

struct symbol::entry : symbol_link {
    entry(const symbol_link* nextEntry, const char* bytes, std::size_t length, std::uint64_t textHash)
        : symbol_link{nextEntry}, text(bytes, length), hash(textHash)
    {
    }

    const std::string text;
    const std::uint64_t hash;
};

namespace {

std::uint64_t hash_text(const char* text, std::size_t length)
{
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < length; ++i) {
        h = h * 65599u +
            static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(text[i])));
    }
    return h;
}

class symbol_table {
public:
    symbol_table()
    {
        for (symbol_link& head : m_buckets) {
            head.next = &head;
        }
    }

    const symbol::entry* intern(const char* text, std::size_t length)
    {
        const std::uint64_t textHash = hash_text(text, length);
        symbol_link& head = m_buckets[textHash & (s_uBucketCount - 1)];

        std::lock_guard<std::mutex> lock(m_mutex);
        for (const symbol_link* link = head.next; link != &head; link = link->next) {
            auto* existing = static_cast<const symbol::entry*>(link);
            if (existing->hash == textHash && existing->text.size() == length &&
                std::memcmp(existing->text.data(), text, length) == 0) {
                return existing;
            }
        }
        // Allocated before linking, so a failed allocation leaves the bucket as it was.
        auto* added = new symbol::entry(head.next, text, length, textHash);
        head.next = added;
        return added;
    }

private:
    static constexpr std::size_t s_uBucketCount = 4096;

    symbol_link m_buckets[s_uBucketCount];
    std::mutex m_mutex;
};

// Created on first use and never destroyed, so that symbols made or read by other static objects'
// destructors find the table intact.
symbol_table& get_symbol_table()
{
    static symbol_table* const s_symboltable = new symbol_table;
    return *s_symboltable;
}

const symbol::entry* get_empty_symbol()
{
    static const symbol::entry* const s_empty_symbol = get_symbol_table().intern("", 0);
    return s_empty_symbol;
}

} // namespace

symbol::symbol() : m_pEntry(get_empty_symbol()) {}

symbol::symbol(const std::string& text) : m_pEntry(get_symbol_table().intern(text.data(), text.size())) {}

symbol::symbol(const char* text, std::size_t length) : m_pEntry(get_symbol_table().intern(text, length)) {}

const std::string& symbol::string() const noexcept
{
    return m_pEntry->text;
}

std::uint64_t symbol::hash() const noexcept
{
    return m_pEntry->hash;
}

bool symbol::operator==(const char* text) const noexcept
{
    const std::size_t length = std::strlen(text);
    return length == m_pEntry->text.size() && std::memcmp(m_pEntry->text.data(), text, length) == 0;
}

std::ostream& operator<<(std::ostream& stream, symbol sym)
{
    return stream.write(sym.string().data(), static_cast<std::streamsize>(sym.string().size()));
}

} // namespace orvo
