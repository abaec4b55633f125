/*
 * Gathers the style rules that affect how one widget is drawn and answers drawing queries from
 * them. rebuildCache asks the style engine for the rules of one property after another and stores
 * the usable values, each beside the state selector of its rule. The getters go through lookup,
 * which returns the value of the first entry whose selector applies to the widget at that moment,
 * or a default. A change of the widget's state thus needs no rebuild, while changed rules show up
 * only after the next rebuildCache.
 */
#include "Vela/DrawingCache.h"

#include <map>
#include <utility>

#include <fmt/printf.h>

#include "Vela/Pane.h"
#include "Vela/Property.h"
#include "Vela/StyleEngine.h"
#include "Vela/StyleProperties.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

// Each row carries its own role, and rebuildCache picks the target list by that role and not by
// the row number, so the rows may stand in any order.
const DrawingCache::tColorTag DrawingCache::s_ColorTags[kRoleCount] = {
    {orvo::symbol(std::string("background-color")), RoleBackground},
    {orvo::symbol(std::string("foreground-color")), RoleForeground},
    {orvo::symbol(std::string("selection-background-color")), RoleSelectionBackground},
    {orvo::symbol(std::string("selection-foreground-color")), RoleSelectionForeground},
    {orvo::symbol(std::string("dye-color")), RoleDye},
    {orvo::symbol(std::string("background-border-color")), RoleBackgroundBorder},
    {orvo::symbol(std::string("foreground-border-color")), RoleForegroundBorder},
};

const DrawingCache::tColorTag DrawingCache::s_ColorPaletteTags[kRoleCount] = {
    {orvo::symbol(std::string("background-color-palette")), RoleBackground},
    {orvo::symbol(std::string("foreground-color-palette")), RoleForeground},
    {orvo::symbol(std::string("selection-background-color-palette")), RoleSelectionBackground},
    {orvo::symbol(std::string("selection-foreground-color-palette")), RoleSelectionForeground},
    {orvo::symbol(std::string("dye-color-palette")), RoleDye},
    {orvo::symbol(std::string("background-border-color-palette")), RoleBackgroundBorder},
    {orvo::symbol(std::string("foreground-border-color-palette")), RoleForegroundBorder},
};

namespace {

// The value member that a property of type T is stored in.
template <class T> struct tValueIndex;
template <> struct tValueIndex<unsigned> {
    static constexpr std::size_t value = Property::eUnsigned;
};
template <> struct tValueIndex<int> {
    static constexpr std::size_t value = Property::eInt;
};
template <> struct tValueIndex<const Mirra::Font*> {
    static constexpr std::size_t value = Property::eFont;
};
template <> struct tValueIndex<LazyPicture> {
    static constexpr std::size_t value = Property::ePicture;
};
template <> struct tValueIndex<Vosk::Point> {
    static constexpr std::size_t value = Property::ePoint;
};

// The root widget's colour property "palette<palette>-color<index>", each name made once.
orvo::symbol getColorAttribute(int palette, unsigned long index)
{
    static std::map<std::pair<int, unsigned long>, orvo::symbol> gDictionary;
    // try_emplace leaves an empty symbol for a new pair, which is then filled in; palette 2 with
    // index 5 gives "palette2-color5".
    auto [it, added] = gDictionary.try_emplace({palette, index});
    if (added)
        it->second = orvo::symbol(fmt::sprintf("palette%d-color%d", palette, index));
    return it->second;
}

} // namespace

// Adds an entry when the property has the expected unit and skips it otherwise, so that lookup
// moves on to the next rule.
template <class T> struct DrawingCache::tTestUnitCacheFunctor {
    tStateList<T>* target;
    Property::eUnit unit;
    T fallback;

    void operator()(const StateSelector& state, const Property& property) const
    {
        // Tested before the unit, so a "no" rule counts whatever its unit is. It stores the
        // fallback as a real entry, which stops lookup here instead of letting a later rule supply
        // a value.
        if (property.isNo()) {
            target->emplace_back(state, fallback);
            return;
        }
        if (property.m_eUnit != unit)
            return;
        if (const auto* value = property.get<tValueIndex<T>::value>())
            target->emplace_back(state, *value);
    }
};

struct DrawingCache::tGetAlignmentFunctor {
    tStateList<eTextAlignment>* target;
    bool horizontal;

    void operator()(const StateSelector& state, const Property& property) const
    {
        if (property.m_eUnit != Property::eUnitIdentifier)
            return;
        // An unknown word still adds an entry, with the default alignment, so it hides later rules
        // that apply in the same state.
        if (const std::string* word = property.get<Property::eString>())
            target->emplace_back(state,
                                 horizontal ? getHorizontalAlignment(*word) : getVerticalAlignment(*word));
    }
};

struct DrawingCache::tGetBoolFunctor {
    tStateList<bool>* target;

    void operator()(const StateSelector& state, const Property& property) const
    {
        if (const bool* value = property.getBoolValue())
            target->emplace_back(state, *value);
    }
};

DrawingCache::DrawingCache(const Widget& widget, const Mirra::Font* defaultFont)
    : m_pWidget(&widget), m_pDefaultFont(defaultFont)
{
}

// F needs a target list, which is emptied here before the functor runs once per rule. The entries
// keep the order in which the engine returned the rules, and since lookup stops at the first
// match, that order decides which rule wins.
template <class F> void DrawingCache::rebuildRules(const StyleEngine& engine, orvo::symbol name, F functor)
{
    const StyleSheet::tRuleRefs rules = engine.collectPropertyRules(*m_pWidget, name);
    functor.target->clear();
    // An upper bound, as the functor may skip rules.
    functor.target->reserve(rules.size());
    for (const StyleSheet::tRuleEntry* rule : rules)
        functor(rule->first.m_states, rule->second);
}

void DrawingCache::rebuildCache(const StyleEngine& engine)
{
    for (int i = 0; i < kRoleCount; ++i) {
        rebuildRules(
            engine, s_ColorTags[i].name,
            tTestUnitCacheFunctor<unsigned>{&m_collColors[s_ColorTags[i].role], Property::eUnitColor, 0u});
        rebuildRules(
            engine, s_ColorPaletteTags[i].name,
            tTestUnitCacheFunctor<int>{&m_collPalettes[s_ColorPaletteTags[i].role], Property::eUnitNone, 0});
    }
    // A font rule of "no" stores null, so getTextFont then returns null and not the default font.
    rebuildRules(engine, properties::font,
                 tTestUnitCacheFunctor<const Mirra::Font*>{&m_collFonts, Property::eUnitFont, nullptr});
    rebuildRules(engine, properties::horizontalAlignment,
                 tGetAlignmentFunctor{&m_collHorizontalAlignments, true});
    rebuildRules(engine, properties::verticalAlignment,
                 tGetAlignmentFunctor{&m_collVerticalAlignments, false});
    rebuildRules(engine, properties::picture,
                 tTestUnitCacheFunctor<LazyPicture>{&m_collPictures, Property::eUnitPicture, LazyPicture()});
    rebuildRules(engine, properties::animationIndex,
                 tTestUnitCacheFunctor<int>{&m_collAnimationIndices, Property::eUnitNone, 0});
    rebuildRules(
        engine, properties::dyeMaskPicture,
        tTestUnitCacheFunctor<LazyPicture>{&m_collDyeMaskPictures, Property::eUnitPicture, LazyPicture()});
    rebuildRules(engine, properties::dyeMaskAnimationIndex,
                 tTestUnitCacheFunctor<int>{&m_collDyeMaskAnimationIndices, Property::eUnitNone, 0});
    rebuildRules(
        engine, properties::pictureDisplacement,
        tTestUnitCacheFunctor<Vosk::Point>{&m_collPictureDisplacements, Property::eUnitPoint, Vosk::Point()});
    rebuildRules(
        engine, properties::textDisplacement,
        tTestUnitCacheFunctor<Vosk::Point>{&m_collTextDisplacements, Property::eUnitPoint, Vosk::Point()});
    rebuildRules(engine, properties::pictureIncludesMargin, tGetBoolFunctor{&m_collPictureIncludesMargin});
}

// The result refers either into the list or to the fallback itself, so a caller that passes the
// reference on needs a fallback that outlives the call, and must not use it after the next
// rebuildCache.
template <class T> const T& DrawingCache::lookup(const tStateList<T>& list, const T& fallback) const
{
    for (const auto& [state, value] : list)
        if (state.doesApply(*m_pWidget))
            return value;
    return fallback;
}

unsigned DrawingCache::getColor(eRole role, bool border, unsigned long colourIndex) const
{
    // With border set, RoleBackground maps to RoleBackgroundBorder and any other role to
    // RoleForegroundBorder, so RoleDye with a border reads the foreground border too.
    const int index = !border ? role : (role == RoleBackground ? RoleBackgroundBorder : RoleForegroundBorder);
    static const unsigned s_noColour = 0;
    static const int s_noPalette = 0;
    const unsigned colour = lookup(m_collColors[index], s_noColour);
    const int palette = lookup(m_collPalettes[index], s_noPalette);
    // Palette 0 means that no palette is chosen and the plain colour stands.
    if (!palette)
        return colour;
    const Pane* pane = m_pWidget->getPane();
    // A widget outside a pane, or in a pane without a root, has no palette to ask and keeps the
    // plain colour.
    const Widget* root = pane ? pane->getRoot().get() : nullptr;
    if (!root)
        return colour;
    // The palettes are properties of the root widget: palette 3 with colourIndex 1 reads
    // "palette3-color1". The plain colour goes along as the second argument.
    return root->getStyleProperty<unsigned>(getColorAttribute(palette, colourIndex), colour);
}

const Mirra::Font* DrawingCache::getTextFont() const
{
    return lookup(m_collFonts, m_pDefaultFont);
}

eTextAlignment DrawingCache::getHorizontalTextAlignment() const
{
    static const eTextAlignment s_default = TextAlignLeft;
    return lookup(m_collHorizontalAlignments, s_default);
}

eTextAlignment DrawingCache::getVerticalTextAlignment() const
{
    static const eTextAlignment s_default = TextAlignCenter;
    return lookup(m_collVerticalAlignments, s_default);
}

const LazyPicture& DrawingCache::getPanelPicture() const
{
    return lookup(m_collPictures, LazyPicture::gEmptyPicture);
}

const LazyPicture& DrawingCache::getDyeMaskPicture() const
{
    return lookup(m_collDyeMaskPictures, LazyPicture::gEmptyPicture);
}

int DrawingCache::getAnimationIndex() const
{
    static const int s_default = 0;
    return lookup(m_collAnimationIndices, s_default);
}

int DrawingCache::getDyeMaskAnimationIndex() const
{
    static const int s_default = 0;
    return lookup(m_collDyeMaskAnimationIndices, s_default);
}

const Vosk::Point& DrawingCache::getPictureDisplacement() const
{
    // Static because the returned reference must outlive the call.
    static const Vosk::Point s_none;
    return lookup(m_collPictureDisplacements, s_none);
}

const Vosk::Point& DrawingCache::getTextDisplacement() const
{
    static const Vosk::Point s_none;
    return lookup(m_collTextDisplacements, s_none);
}

bool DrawingCache::getPictureIncludesMargin() const
{
    static const bool s_default = false;
    return lookup(m_collPictureIncludesMargin, s_default);
}

// "left" has no test of its own: it and any unknown word end at the last return.
eTextAlignment getHorizontalAlignment(const std::string& word)
{
    if (word == "right")
        return TextAlignRight;
    if (word == "center")
        return TextAlignCenter;
    return TextAlignLeft;
}

// Here "center" and unknown words share the last return, the same value that
// getVerticalTextAlignment uses when no rule applies.
eTextAlignment getVerticalAlignment(const std::string& word)
{
    if (word == "top")
        return TextAlignTop;
    if (word == "bottom")
        return TextAlignBottom;
    return TextAlignCenter;
}

} // namespace Orvo::Vela
