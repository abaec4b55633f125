#include "Vela/StyleSheet.h"

#include <memory>

#include "Vela/StyleParser2.h"
#include "Vela/StyleSheetSource.h"

namespace Orvo::Vela {

StyleSheet::StyleSheet(StyleSheetSource& source) : m_source(source) {}

StyleSheet::StyleSheet(const StyleSheet& other) : m_source(other.m_source), m_collRules(other.m_collRules) {}

void StyleSheet::createDirect(Vosk::CharSequence text)
{
    StyleParser2 parser(this);
    if (parser.processString(text))
        transferParsedRules(parser);
    clearCache();
}

void StyleSheet::load(Vosk::CharSequence name)
{
    std::unique_ptr<Vosk::Stream> stream = m_source.openStyleSheet(name.str());
    if (stream) {
        StyleParser2 parser(this);
        if (parser.processStream(*stream, name.str())) {
            transferParsedRules(parser);
            m_collImportedSheets = parser.getImportedFiles();
        }
    }
    clearCache();
}

void StyleSheet::insertRulesIntoTemporary(const std::vector<Selector>& selectors, const Property& property)
{
    auto& entries = m_collWorking[property.m_name];
    for (const Selector& selector : selectors)
        entries.emplace(selector, property);
}

void StyleSheet::transferParsedRules(const StyleParser2& parser)
{
    m_collRules.clear();
    m_collWorking.clear();
    for (const StyleParser2::tRule& rule : parser.getRules())
        for (const Property& property : rule.properties)
            insertRulesIntoTemporary(rule.selectors, property);
    for (auto& [name, entries] : m_collWorking) {
        std::vector<tRuleEntry>& rules = m_collRules[name];
        for (auto& entry : entries)
            rules.emplace_back(entry.first, entry.second);
    }
    m_collWorking.clear();
}

const std::vector<StyleSheet::tRuleEntry>* StyleSheet::getRules(orvo::symbol name) const
{
    auto found = m_collRules.find(name);
    return found == m_collRules.end() ? nullptr : &found->second;
}

void StyleSheet::clearCache() {}

} // namespace Orvo::Vela
