/*
 * Serves the style lookups of widgets from a list of named sheets and keeps one drawing cache per
 * widget. A lookup picks the sheet that serves the widget, takes that sheet's cached candidates
 * and tests them against the widget's current attributes and states. The tables are keyed by
 * widget address, so a widget has to be erased from them before it is destroyed.
 */
#include "Vela/StyleSheetManager.h"

#include "Vela/StyleSheetSource.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

namespace {
StyleSheetManager* s_pManager = nullptr;
}

const char* const StyleSheetManager::s_defaultStyleText =
    " * { background-color:rgb(192, 192, 192); background-border-color:rgb(128, 128, 128);  "
    "foreground-color:rgb(0, 0, 0); } \n"
    "*:down { background-color:rgb(176, 176, 176); }                           \n"
    "*:over { background-color:rgb(208, 208, 208); }                           \n"
    "Bar { background-color:rgb(32, 32, 32); /*margin:2; spacing:2;*/ }        \n";

// The sheet must be in the list before the built-in text is parsed into it. The engine is
// installed last, when the default rules are already in place.
StyleSheetManager::StyleSheetManager(StyleSheetSource& source)
{
    m_collSheets.emplace_back(std::string(), StyleSheet(source));
    getDefaultSheet().createDirect(s_defaultStyleText);
    s_pManager = this;
    StyleEngine::install(this);
}

// A manager created later has taken over both pointers, so an older one leaves them alone.
StyleSheetManager::~StyleSheetManager()
{
    if (s_pManager == this) {
        s_pManager = nullptr;
        StyleEngine::install(nullptr);
    }
}

StyleSheetManager* StyleSheetManager::get()
{
    return s_pManager;
}

// Asking for the recorded name again reads nothing and returns true.
bool StyleSheetManager::loadDefault(const std::string& name)
{
    if (m_collSheets.front().first == name)
        return true;
    m_collSheets.front().first = name;
    return getDefaultSheet().load(name);
}

StyleSheet* StyleSheetManager::getServingSheet(const Widget& widget)
{
    return widget.getPane() ? &getDefaultSheet() : nullptr;
}

// Goes through all sheets, so it also works for a widget that has left its pane and has no serving
// sheet.
void StyleSheetManager::eraseFromPropertyCaches(const Widget& widget)
{
    for (auto& [name, sheet] : m_collSheets)
        sheet.eraseWidget(widget);
}

void StyleSheetManager::eraseFromServingCache(const Widget& widget)
{
    if (StyleSheet* sheet = getServingSheet(widget))
        sheet->eraseWidget(widget);
}

// Built on first request with the default font of that moment, then reused until
// eraseDrawingCache.
DrawingCache* StyleSheetManager::getDrawingCache(const Widget& widget)
{
    auto it = m_collDrawingCaches.find(&widget);
    if (it == m_collDrawingCaches.end())
        it = m_collDrawingCaches.emplace(&widget, DrawingCache(widget, defaultFont())).first;
    return &it->second;
}

const Mirra::Font* StyleSheetManager::defaultFont() const
{
    StyleSheetSource& source = m_collSheets.front().second.getSource();
    return source.getFont(source.getDefaultFontData());
}

void StyleSheetManager::eraseDrawingCache(const Widget& widget)
{
    m_collDrawingCaches.erase(&widget);
}

// The first entry in rule order that passes both tests wins. The const_cast is needed because the
// sheet may fill its cache during the lookup. The result points into the sheet's rules and does
// not outlive their replacement.
const Property* StyleSheetManager::findProperty(const Widget& widget, orvo::symbol name) const
{
    StyleSheet* sheet = const_cast<StyleSheetManager*>(this)->getServingSheet(widget);
    if (!sheet)
        return nullptr;
    for (const StyleSheet::tRuleEntry* entry : sheet->getPropertyCache(widget, name))
        if (entry->first.doAttributesApply(widget) && entry->first.m_states.doesApply(widget))
            return &entry->second;
    return nullptr;
}

// Leaves out the state test of findProperty, so the result holds the rules for other states as
// well.
StyleSheet::tRuleRefs StyleSheetManager::collectPropertyRules(const Widget& widget, orvo::symbol name) const
{
    StyleSheet::tRuleRefs result;
    StyleSheet* sheet = const_cast<StyleSheetManager*>(this)->getServingSheet(widget);
    if (!sheet)
        return result;
    for (const StyleSheet::tRuleEntry* entry : sheet->getPropertyCache(widget, name))
        if (entry->first.doAttributesApply(widget))
            result.push_back(entry);
    return result;
}

} // namespace Orvo::Vela
