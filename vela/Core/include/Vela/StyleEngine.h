#pragma once
// StyleEngine: what the widgets ask of the style sheets, and the only way they reach them.
//
// The widget calls it when its style class, attributes, tree position or pane change (to drop what
// the sheets cached for it), when it is destroyed (to drop its drawing cache), and when it reads
// a style value, its drawing cache or the default font. The style-sheet manager installs its
// engine at library start-up; until then, and after uninstall, the base class answers: it caches
// nothing and supplies no value, rule, cache or font, so a widget keeps the geometry and look its
// code gives it. Main thread only.
#include <string>

#include <Vela/StyleSheet.h>
#include <Vosk/Symbol.h>

namespace Orvo::Mirra {
class Font;
}

namespace Orvo::Vela {

class DrawingCache;
class Property;
class Widget;

class StyleEngine {
public:
    virtual ~StyleEngine() = default;

    // Drops the widget's entries from the per-widget rule cache of every style sheet.
    virtual void eraseFromPropertyCaches(const Widget& widget);
    // Drops the widget's entries from the cache of the sheet that serves it: its pane's own sheet,
    // else the default sheet. Called only for a widget that has a pane.
    virtual void eraseFromServingCache(const Widget& widget);
    // Drops the widget's drawing cache of resolved paint values.
    virtual void eraseDrawingCache(const Widget& widget);
    // The value of the first rule for `name` that applies to the widget in its present attributes
    // and states, in precedence order, from the serving sheet; null when no rule applies. The
    // reference stays valid until the sheets change.
    virtual const Property* findProperty(const Widget& widget, orvo::symbol name) const;
    // The rules for `name` that pass the structural and attribute tests for the widget, from its
    // serving sheet, in precedence order; states are left to the caller. Empty for a widget
    // without a pane.
    virtual StyleSheet::tRuleRefs collectPropertyRules(const Widget& widget, orvo::symbol name) const;
    // The widget's drawing cache, made empty on the first request; it stays valid until the
    // widget's cache is dropped. Null from the base engine, which keeps no caches.
    virtual DrawingCache* getDrawingCache(const Widget& widget);
    // The font of the default sheet's default description.
    virtual const Mirra::Font* defaultFont() const;
    // Loads the named sheet into the default sheet, unless that name is the one stored already
    // (also when its load failed). True when the default sheet holds the named sheet's rules, or
    // the name was stored already.
    virtual bool loadDefault(const std::string& name);

    // The installed engine, or the base one.
    static StyleEngine& get();
    // Installs an engine (not owned; it must outlive its installation); null restores the base.
    static void install(StyleEngine* engine);
};

namespace Algorithm {
// The installed engine's rules for `name` that pass the structural and attribute tests for the
// widget, in precedence order (StyleEngine::collectPropertyRules).
StyleSheet::tRuleRefs collectPropertyRules(const Widget& widget, orvo::symbol name);
} // namespace Algorithm

} // namespace Orvo::Vela
