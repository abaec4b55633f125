#pragma once
// StyleSheetManager: the library's named style sheets and the style engine the widgets reach them
// through. The first sheet is the default sheet: built at construction from a short built-in text
// (grey panels with a darker border and black text, darker while pressed, lighter while hovered,
// near-black bars), and replaced by loadDefault. A widget is served by its pane's sheet; panes
// have none of their own here, so the default sheet serves every widget in a pane, and a widget
// without a pane has no rules.
//
// Constructing a manager installs it as the widgets' style engine; destroying it uninstalls it.
// Main thread only.
#include <list>
#include <map>
#include <string>
#include <utility>

#include "Vela/DrawingCache.h"
#include "Vela/StyleEngine.h"
#include "Vela/StyleSheet.h"

namespace Orvo::Vela {

class StyleSheetSource;

class StyleSheetManager : public StyleEngine {
public:
    // The built-in text of the default sheet.
    static const char* const s_defaultStyleText;

    explicit StyleSheetManager(StyleSheetSource& source);
    ~StyleSheetManager() override;
    StyleSheetManager(const StyleSheetManager&) = delete;
    StyleSheetManager& operator=(const StyleSheetManager&) = delete;

    // The installed manager; null when none exists.
    static StyleSheetManager* get();

    StyleSheet& getDefaultSheet() { return m_collSheets.front().second; }
    const std::string& getDefaultName() const { return m_collSheets.front().first; }
    // The sheet that serves the widget, or null for a widget without a pane.
    StyleSheet* getServingSheet(const Widget& widget);

    // StyleEngine
    void eraseFromPropertyCaches(const Widget& widget) override;
    void eraseFromServingCache(const Widget& widget) override;
    void eraseDrawingCache(const Widget& widget) override;
    // The first cached rule that passes the attribute and state tests.
    const Property* findProperty(const Widget& widget, orvo::symbol name) const override;
    StyleSheet::tRuleRefs collectPropertyRules(const Widget& widget, orvo::symbol name) const override;
    DrawingCache* getDrawingCache(const Widget& widget) override;
    const Mirra::Font* defaultFont() const override;
    // The name is stored before loading.
    bool loadDefault(const std::string& name) override;

private:
    std::list<std::pair<std::string, StyleSheet>> m_collSheets;
    std::map<const Widget*, DrawingCache> m_collDrawingCaches;
};

} // namespace Orvo::Vela
