/*
 * Routes style queries to one shared engine: the installed one or, while none is installed, a base
 * engine that finds no property, no rule and no font, and hands out no drawing cache.
 */
#include "Vela/StyleEngine.h"

namespace Orvo::Vela {

namespace {

StyleEngine& baseEngine()
{
    static StyleEngine s_engine;
    return s_engine;
}

StyleEngine* s_pInstalled = nullptr;

} // namespace

void StyleEngine::eraseFromPropertyCaches(const Widget&) {}

void StyleEngine::eraseFromServingCache(const Widget&) {}

void StyleEngine::eraseDrawingCache(const Widget&) {}

const Property* StyleEngine::findProperty(const Widget&, orvo::symbol) const
{
    return nullptr;
}

StyleSheet::tRuleRefs StyleEngine::collectPropertyRules(const Widget&, orvo::symbol) const
{
    return {};
}

DrawingCache* StyleEngine::getDrawingCache(const Widget&)
{
    return nullptr;
}

const Mirra::Font* StyleEngine::defaultFont() const
{
    return nullptr;
}

bool StyleEngine::loadDefault(const std::string&)
{
    return false;
}

StyleEngine& StyleEngine::get()
{
    return s_pInstalled ? *s_pInstalled : baseEngine();
}

void StyleEngine::install(StyleEngine* engine)
{
    // Only the pointer is kept, so the engine must stay alive for as long as it is installed. Null
    // brings the base engine back.
    s_pInstalled = engine;
}

StyleSheet::tRuleRefs Algorithm::collectPropertyRules(const Widget& widget, orvo::symbol name)
{
    return StyleEngine::get().collectPropertyRules(widget, name);
}

} // namespace Orvo::Vela
