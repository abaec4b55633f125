#pragma once
// StyleSheet: the rules of one style-sheet text (with everything it imports), grouped by property
// name, each group in precedence order: heaviest selector first, equal weights in the order of the
// text (an imported sheet's rules at the place of its import; the declarations of a rule and its
// selectors as written).
//
// A sheet's rules change only when a parse succeeds (createDirect, load), and then all of them are
// replaced. Per widget and property name it caches the rule entries whose selector passes the
// structural test (without attributes or states); createDirect and load clear that cache, and
// eraseWidget drops one widget's entries. Main thread only.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Vosk/CharSequence.h>

#include "Vela/Property.h"
#include "Vela/Selector.h"

namespace Orvo::Vela {

class StyleParser2;
class StyleSheetSource;
class Widget;

class StyleSheet {
public:
    using tRuleEntry = std::pair<Selector, Property>;
    using tRules = std::map<orvo::symbol, std::vector<tRuleEntry>, SymbolLess>;
    using tRuleRefs = std::vector<const tRuleEntry*>;

    // `source` opens the sheets that load() and imports name, and builds pictures and fonts; it
    // must outlive the sheet.
    explicit StyleSheet(StyleSheetSource& source);
    // The same source and a copy of the rules; nothing else is copied.
    StyleSheet(const StyleSheet& other);
    StyleSheet& operator=(const StyleSheet&) = delete;

    // Parses the text (as a string source) and, when it parses, replaces the rules with its own.
    void createDirect(Vosk::CharSequence text);
    // Opens the named sheet through the source and, when it parses, replaces the rules and the list
    // of imported sheets. Without such a sheet the rules stay. True when the rules were replaced.
    bool load(Vosk::CharSequence name);

    // Stores the property once per selector in the working map (rule transfer only).
    void insertRulesIntoTemporary(const std::vector<Selector>& selectors, const Property& property);
    // Replaces the rules with the parser's. On the way each rule's font declarations become a
    // "font", "image"/"dye-mask" with their picture settings become "picture" and
    // "dye-mask-picture", and the relative positions become "picture-displacement" and
    // "text-displacement", stored beside the declarations. A declaration whose value is not of
    // the kind its composite reads (a float where a whole number is read, a number for
    // "font-family") is stored under its own name and adds nothing to the composite.
    void transferParsedRules(const StyleParser2& parser);

    // The widget's cached rule entries for the name, in rule order, filled on first use.
    const tRuleRefs& getPropertyCache(const Widget& widget, orvo::symbol name);
    // Drops the widget's cache entries.
    void eraseWidget(const Widget& widget);

    StyleSheetSource& getSource() const { return m_source; }
    const tRules& getRules() const { return m_collRules; }
    // The rule entries for one property name, or null when no rule sets it.
    const std::vector<tRuleEntry>* getRules(orvo::symbol name) const;
    const std::set<std::string>& getImportedSheets() const { return m_collImportedSheets; }

private:
    void clearCache();
    void indexRules();

    StyleSheetSource& m_source;
    tRules m_collRules;
    // The groups of m_collRules by the name's identity, for lookups that need no order; rebuilt
    // whenever the rules are replaced.
    std::unordered_map<orvo::symbol, const std::vector<tRuleEntry>*> m_collRuleIndex;
    // Per name, the entries keyed by weight, heaviest first; equal weights keep their insertion
    // order, as a multimap ordered by Selector::operator< would, without weighing at each step.
    std::map<orvo::symbol, std::multimap<uint32_t, tRuleEntry, std::greater<uint32_t>>, SymbolLess>
        m_collWorking;
    std::set<std::string> m_collImportedSheets;
    // Per widget and property name, the rules whose structure matches; looked up by the symbol's
    // identity, as nothing walks it in order.
    std::unordered_map<const Widget*, std::unordered_map<orvo::symbol, tRuleRefs>> m_collCache;
};

} // namespace Orvo::Vela
