#pragma once
// A canonical text of what a parse produced, for the golden tables of the grammar tests: one line
// per rule, selector, property and error, in the order the parser holds them.
#include <string>

#include "Vela/StyleParser2.h"

namespace style_test {

// "f12.5", "u0xFF000FFF", "i3", "btrue", "s'text'", "-" for no value; then "/unit".
std::string dumpValue(const Orvo::Vela::Property::tValue& value, Orvo::Vela::Property::eUnit unit);
// "Type.class#id[name=value]:state:!state < Parent :: Parent" (the chain nearest first, "<" for
// a descendant relation and "::" for a child relation).
std::string dumpSelector(const Orvo::Vela::Selector& selector);
// rule@<line> <selector> | <selector> { name=value; ... }
// error <file>:<line> <message>
std::string dumpParse(const Orvo::Vela::StyleParser2& parser);
// Parses the text as a string and dumps the result.
std::string parseAndDump(const std::string& text);

} // namespace style_test
