// Widget style values: typed reads of one property, the widget's own re-read of its geometry and
// paint pass, and the default styling of the concrete widgets.
#include <Mirra/Picture.h>

#include "Vela/DrawingCache.h"
#include "Vela/LazyPicture.h"
#include "Vela/Pane.h"
#include "Vela/Property.h"
#include "Vela/StyleEngine.h"
#include "Vela/StyleProperties.h"
#include "Vela/Widget.h"

namespace Orvo::Vela {

using Vosk::Point;

namespace {

// The value a property holds for T, or null; `no` receives whether it is the identifier "no".
template <class T> const T* valueOf(const Property& p);
template <> const int* valueOf<int>(const Property& p)
{
    return p.get<Property::eInt>();
}
template <> const unsigned* valueOf<unsigned>(const Property& p)
{
    return p.get<Property::eUnsigned>();
}
template <> const bool* valueOf<bool>(const Property& p)
{
    return p.getBoolValue();
}
// The property stores a font pointer, so the result points to that pointer; null here means the
// property holds no font, which differs from holding a null font.
template <> const Mirra::Font* const* valueOf<const Mirra::Font*>(const Property& p)
{
    return p.get<Property::eFont>();
}
template <> const LazyPicture* valueOf<LazyPicture>(const Property& p)
{
    return p.get<Property::ePicture>();
}

} // namespace

// A value of the right type wins; the identifier "no" counts as found and gives T{}, that is 0,
// false, a null font or an empty picture. A missing property or one of another type gives the
// default, with found set to false.
template <class T> T Widget::getStyleProperty(orvo::symbol name, const T& defaultValue, bool* found) const
{
    if (const Property* property = findStyleProperty(name)) {
        if (const T* value = valueOf<T>(*property)) {
            if (found)
                *found = true;
            return *value;
        }
        if (property->isNo()) {
            if (found)
                *found = true;
            return T{};
        }
    }
    if (found)
        *found = false;
    return defaultValue;
}

// The template body is in this source file, so other files can link only to the types listed here.
// A new type needs both a valueOf specialization and a line here.
template int Widget::getStyleProperty<int>(orvo::symbol, const int&, bool*) const;
template unsigned Widget::getStyleProperty<unsigned>(orvo::symbol, const unsigned&, bool*) const;
template bool Widget::getStyleProperty<bool>(orvo::symbol, const bool&, bool*) const;
template const Mirra::Font*
Widget::getStyleProperty<const Mirra::Font*>(orvo::symbol, const Mirra::Font* const&, bool*) const;
template LazyPicture Widget::getStyleProperty<LazyPicture>(orvo::symbol, const LazyPicture&, bool*) const;

// The engine's default applies when no font is given, but a font of "no" yields a null pointer.
const Mirra::Font* Widget::getFontProperty() const
{
    return getStyleProperty<const Mirra::Font*>(properties::font, StyleEngine::get().defaultFont());
}

float Widget::getBackingScaleFactor() const
{
    return m_pPane ? m_pPane->getBackingScale() : 1.0f;
}

// Called by align() while kFlagStyleChanged is set. The order matters: margins come first because
// the picture's size adds them, and all limits are settled before the size is clamped to them.
void Widget::onStyleSheetChanged()
{
    StyleEngine& engine = StyleEngine::get();
    if (DrawingCache* cache = engine.getDrawingCache(*this))
        cache->rebuildCache(engine);
    const auto reader = [this](orvo::symbol name, int fallback, bool* found) {
        return getStyleProperty<int>(name, fallback, found);
    };
    Algorithm::adjustMarginToStyle(m_margin, Algorithm::MarginInner, reader);
    Algorithm::adjustMarginToStyle(m_outerMargin, Algorithm::MarginOuter, reader);

    // The current value is the fallback, so a limit that no rule gives stays as it was.
    m_ptMinSize.x = getStyleProperty<int>(properties::minWidth, m_ptMinSize.x);
    m_ptMaxSize.x = getStyleProperty<int>(properties::maxWidth, m_ptMaxSize.x);
    m_ptMinSize.y = getStyleProperty<int>(properties::minHeight, m_ptMinSize.y);
    m_ptMaxSize.y = getStyleProperty<int>(properties::maxHeight, m_ptMaxSize.y);
    bool found = false;
    const int width = getStyleProperty<int>(properties::width, 0, &found);
    // A given width pins both limits. With "no" both become 0, which setSize() reads as no minimum
    // and no maximum.
    if (found)
        m_ptMinSize.x = m_ptMaxSize.x = width;
    const int height = getStyleProperty<int>(properties::height, 0, &found);
    if (found)
        m_ptMinSize.y = m_ptMaxSize.y = height;

    const bool foreground = getStyleProperty<bool>(properties::drawForeground, false, &found);
    // The sheet moves painting to one pass or the other; without the property both flags keep
    // their state.
    if (found) {
        setFlag(kFlagForegroundPass, foreground);
        setFlag(kFlagBackgroundPass, !foreground);
    }

    const LazyPicture picture = getStyleProperty<LazyPicture>(properties::picture, LazyPicture());
    if (!picture.empty()) {
        if (const Mirra::Picture* resolved = picture.resolve(1.0f)) {
            const bool inc = getStyleProperty<bool>(properties::pictureIncludesMargin, false);
            // A picture that cannot stretch fixes the size in that direction, overriding a height
            // or width read above. A picture 20 high with margins 3 and 4 gives 27, or 20 if it
            // already includes the margin.
            if (!resolved->isVertResizable()) {
                const int h = resolved->getAnimationHeight() + (inc ? 0 : m_margin.top + m_margin.bottom);
                m_ptMinSize.y = m_ptMaxSize.y = h;
            }
            if (!resolved->isHorzResizable()) {
                const int w = resolved->getAnimationWidth() + (inc ? 0 : m_margin.left + m_margin.right);
                m_ptMinSize.x = m_ptMaxSize.x = w;
            }
        }
    }
    // Passing the current size applies the new limits to it; nothing happens if it still fits.
    setSize(m_ptSize);

    bool foundX = false, foundY = false;
    const int x = getStyleProperty<int>(properties::x, 0, &foundX);
    const int y = getStyleProperty<int>(properties::y, 0, &foundY);
    // One coordinate is enough to take the widget out of its parent's packing, and the missing one
    // becomes 0 instead of keeping its old value.
    if (foundX || foundY) {
        setPos(Point{x, y});
        m_uFlags |= kFlagNoAlign;
    }

    const int z = getStyleProperty<int>(properties::zIndex, 0, &found);
    if (found && z != m_iZIndex) {
        m_iZIndex = z;
        // The parent's z-ordered list was sorted by the old index, so it is emptied to be built
        // again before the next walk.
        if (m_pParent) {
            setParentAlign();
            m_pParent->m_collChildsByZIndex.clear();
        }
    }
    // align() reads this flag right after the call, so onAlign() runs in the same pass even if no
    // size changed.
    m_bAlignPending = true;
    m_uFlags &= ~kFlagStyleChanged;
}

// Brings the widget to its starting size and requests a fresh style read. A null class keeps the
// current style.
void Widget::styleDefault(const char* styleClass)
{
    if (styleClass)
        setStyle(Vosk::CharSequence(styleClass));
    if (m_ptMinSize != Point{18, 18}) {
        m_ptMinSize = Point{18, 18};
        setSize(m_ptSize);
    }
    // The call above can only raise the size to the new minimum; this one also shrinks a larger
    // widget, so 100 x 60 becomes 18 x 18 unless a maximum is smaller.
    setSize(m_ptMinSize);
    setStyleSheetChanged();
    // Cached lookups may stem from the previous style class, so they are dropped before the
    // properties are read again.
    StyleEngine::get().eraseFromPropertyCaches(*this);
}

namespace Algorithm {

void adjustMarginToStyle(Margin& margin, MarginType type,
                         const std::function<int(orvo::symbol, int, bool*)>& reader)
{
    // Each margin type uses five consecutive names: the shorthand, then left, right, top and
    // bottom. The reads below depend on that order.
    const orvo::symbol* names = &s_marginPropertyNames[type == MarginOuter ? 5 : 0];
    bool found = false;
    // The fallback of 1 does not reach the margin, because the value is used only when found.
    const int all = reader(names[0], 1, &found);
    if (found)
        margin = Margin{all, all, all, all};
    // Single sides are read after the shorthand and so override it: a shorthand of 4 with left 1
    // gives left 1 and 4 on the other sides. A side not given keeps what it has.
    margin.left = reader(names[1], margin.left, nullptr);
    margin.right = reader(names[2], margin.right, nullptr);
    margin.top = reader(names[3], margin.top, nullptr);
    margin.bottom = reader(names[4], margin.bottom, nullptr);
}

} // namespace Algorithm

} // namespace Orvo::Vela
