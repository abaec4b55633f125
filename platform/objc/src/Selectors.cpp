// The selector table: one immortal name per selector; a SEL points at its name.
#include "RuntimeImpl.h"

#include <cstring>

namespace {

struct SelectorTable {
    std::shared_mutex lock;
    std::unordered_map<std::string_view, SEL> byName; // views of the immortal names
};

SelectorTable& table()
{
    static SelectorTable& s_table = *new SelectorTable;
    return s_table;
}

} // namespace

SEL sel_registerName(const char* name)
{
    if (!name)
        return nullptr;
    SelectorTable& t = table();
    {
        std::shared_lock<std::shared_mutex> guard(t.lock);
        auto it = t.byName.find(name);
        if (it != t.byName.end())
            return it->second;
    }
    std::unique_lock<std::shared_mutex> guard(t.lock);
    auto it = t.byName.find(name);
    if (it != t.byName.end())
        return it->second;
    const char* stored = strdup(name);
    SEL sel = reinterpret_cast<SEL>(stored);
    t.byName.emplace(std::string_view(stored), sel);
    return sel;
}

SEL sel_getUid(const char* name)
{
    return sel_registerName(name);
}

const char* sel_getName(SEL sel)
{
    return sel ? reinterpret_cast<const char*>(sel) : "<null selector>";
}

BOOL sel_isEqual(SEL lhs, SEL rhs)
{
    return lhs == rhs ? YES : NO;
}
