#pragma once
// DrawingCache: the paint values of one widget, matched against the style sheets with only the
// widget-state part of each rule left open. Every drawing property keeps a list of (state
// condition, value) pairs in rule precedence order; a lookup returns the value of the first pair
// whose condition holds for the widget's current state, else a fixed default. A hover, press or
// selection change therefore needs no style-sheet lookup, only a walk over a few short lists.
//
// The style engine owns the caches, one per widget (StyleEngine::getDrawingCache); the widget's style
// re-read rebuilds its cache from the engine's rules, its destructor drops it. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include <Vela/DrawingTypes.h>
#include <Vela/LazyPicture.h>
#include <Vela/Selector.h>
#include <Vosk/Point.h>
#include <Vosk/Symbol.h>

namespace Orvo::Mirra {
class Font;
}

namespace Orvo::Vela {

class Property;
class StyleEngine;
class Widget;

// Colour roles: the index of the colour and palette lists.
enum eRole : int {
    RoleBackground = 0,          // "background-color": the panel fill
    RoleSelectionBackground = 1, // "selection-background-color"
    RoleForeground = 2,          // "foreground-color": text
    RoleSelectionForeground = 3, // "selection-foreground-color"
    RoleDye = 4,                 // "dye-color": the dye mask
    RoleBackgroundBorder = 5,    // "background-border-color": the border of the background role
    RoleForegroundBorder = 6,    // "foreground-border-color": the border of every other role
};

class DrawingCache {
public:
    static constexpr int kRoleCount = 7;
    template <class T> using tStateList = std::vector<std::pair<StateSelector, T>>;
    struct tColorTag {
        orvo::symbol name;
        eRole role;
    };
    // Colour and palette property names, in the order of rebuilding.
    static const tColorTag s_ColorTags[kRoleCount];
    static const tColorTag s_ColorPaletteTags[kRoleCount];

    // Empty lists; `defaultFont` is the text font where no rule gives one.
    DrawingCache(const Widget& widget, const Mirra::Font* defaultFont);
    DrawingCache(DrawingCache&& other) noexcept = default;
    DrawingCache(const DrawingCache&) = delete;
    DrawingCache& operator=(const DrawingCache&) = delete;

    // Refills every list from the engine's rules for the widget.
    void rebuildCache(const StyleEngine& engine);

    // The colour of the role in the widget's current state. With `border` the border colour: the
    // background-border colour for RoleBackground, the foreground-border colour for every other
    // role. A palette number other than 0 redirects to the root widget's colour property
    // "palette<number>-color<colourIndex>", with the state colour as the fallback.
    unsigned getColor(eRole role, bool border, unsigned long colourIndex) const;

    // The state lookups; the defaults stand in brackets.
    const Mirra::Font* getTextFont() const;            // [the default font]
    eTextAlignment getHorizontalTextAlignment() const; // [TextAlignLeft]
    eTextAlignment getVerticalTextAlignment() const;   // [TextAlignCenter]
    const LazyPicture& getPanelPicture() const;        // [LazyPicture::gEmptyPicture]
    const LazyPicture& getDyeMaskPicture() const;      // [LazyPicture::gEmptyPicture]
    int getAnimationIndex() const;                     // [0]
    int getDyeMaskAnimationIndex() const;              // [0]
    const Vosk::Point& getPictureDisplacement() const; // [(0, 0)]
    const Vosk::Point& getTextDisplacement() const;    // [(0, 0)]
    bool getPictureIncludesMargin() const;             // [false]

    const Widget& getWidget() const { return *m_pWidget; }

private:
    template <class T> struct tTestUnitCacheFunctor;
    struct tGetAlignmentFunctor;
    struct tGetBoolFunctor;

    template <class F> void rebuildRules(const StyleEngine& engine, orvo::symbol name, F functor);
    template <class T> const T& lookup(const tStateList<T>& list, const T& fallback) const;

    const Widget* m_pWidget;
    tStateList<unsigned> m_collColors[kRoleCount];
    tStateList<int> m_collPalettes[kRoleCount];
    tStateList<const Mirra::Font*> m_collFonts;
    const Mirra::Font* m_pDefaultFont;
    tStateList<eTextAlignment> m_collHorizontalAlignments;
    tStateList<eTextAlignment> m_collVerticalAlignments;
    tStateList<LazyPicture> m_collPictures;
    tStateList<LazyPicture> m_collDyeMaskPictures;
    tStateList<int> m_collAnimationIndices;
    tStateList<int> m_collDyeMaskAnimationIndices;
    tStateList<Vosk::Point> m_collPictureDisplacements;
    tStateList<Vosk::Point> m_collTextDisplacements;
    tStateList<bool> m_collPictureIncludesMargin;
};

// The words of "horizontal-alignment": "left" TextAlignLeft, "right" TextAlignRight, "center"
// TextAlignCenter, any other word TextAlignLeft.
eTextAlignment getHorizontalAlignment(const std::string& word);
// The words of "vertical-alignment": "top", "bottom", "center"; any other word TextAlignCenter.
eTextAlignment getVerticalAlignment(const std::string& word);

} // namespace Orvo::Vela
