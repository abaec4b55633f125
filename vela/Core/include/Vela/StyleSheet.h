#pragma once
// StyleSheet: the rules of one style-sheet text (with everything it imports), grouped by property
// name, each group in precedence order: heaviest selector first, equal weights in the order of the
// text (an imported sheet's rules at the place of its import; the declarations of a rule and its
// selectors as written).
//
// A sheet's rules change only when a parse succeeds (createDirect, load), and then all of them are
// replaced. Main thread only.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Vosk/CharSequence.h>

#include "Vela/Property.h"
#include "Vela/Selector.h"

namespace Orvo::Vela {

class StyleParser2;
class StyleSheetSource;

class StyleSheet {
public:
    using tRuleEntry = std::pair<Selector, Property>;
    using tRules = std::map<orvo::symbol, std::vector<tRuleEntry>, SymbolLess>;

    // `source` opens the sheets that load() and imports name; it must outlive the sheet.
    explicit StyleSheet(StyleSheetSource& source);
    // The same source and a copy of the rules; nothing else is copied.
    StyleSheet(const StyleSheet& other);
    StyleSheet& operator=(const StyleSheet&) = delete;

    // Parses the text (as a string source) and, when it parses, replaces the rules with its own.
    void createDirect(Vosk::CharSequence text);
    // Opens the named sheet through the source and, when it parses, replaces the rules and the list
    // of imported sheets. Without such a sheet the rules stay.
    void load(Vosk::CharSequence name);

    // Stores the property once per selector in the working map (rule transfer only).
    void insertRulesIntoTemporary(const std::vector<Selector>& selectors, const Property& property);
    // Replaces the rules with the parser's, building the composite values of each rule.
    void transferParsedRules(const StyleParser2& parser);

    StyleSheetSource& getSource() const { return m_source; }
    const tRules& getRules() const { return m_collRules; }
    // The rule entries for one property name, or null when no rule sets it.
    const std::vector<tRuleEntry>* getRules(orvo::symbol name) const;
    const std::set<std::string>& getImportedSheets() const { return m_collImportedSheets; }

private:
    // The cache of rules per widget is cleared by every createDirect and load.
    void clearCache();

    StyleSheetSource& m_source;
    tRules m_collRules;
    std::map<orvo::symbol, std::multimap<Selector, Property>, SymbolLess> m_collWorking;
    std::set<std::string> m_collImportedSheets;
};

} // namespace Orvo::Vela
