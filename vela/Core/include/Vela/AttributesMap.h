#pragma once
// AttributesMap: a widget's text attributes, which attribute selectors of the style sheets test.
// Attributes are only added or replaced, never removed.
#include <map>
#include <string>

#include <Vosk/Symbol.h>

namespace Orvo::Vela {

struct SymbolLess {
    bool operator()(const orvo::symbol& a, const orvo::symbol& b) const { return a.string() < b.string(); }
};

class AttributesMap : public std::map<orvo::symbol, std::string, SymbolLess> {
public:
    // Inserts the pair when the name is new, or replaces a value that differs byte for byte.
    // True when the map changed.
    bool setAttribute(orvo::symbol name, const std::string& value);

    // The value, or null when the attribute was never set.
    const std::string* getAttribute(orvo::symbol name) const;
};

} // namespace Orvo::Vela
