#pragma once
// WidgetTemplate: the common base of the concrete widgets (Bar, Stack, Button, Label, Switcher).
//
// It turns the widget's paint and after-layout hooks into two replaceable functors over the
// concrete class T, so that each widget's style operation decides how it is drawn and how it sizes
// itself once its children are laid out. Both start empty: a widget that was never styled paints
// nothing of its own. A new functor replaces the old one. Main thread only.
#include <functional>
#include <utility>

#include <Vela/Widget.h>

namespace Orvo::Vela {

template <class T> class WidgetTemplate : public Widget {
public:
    using tPaintFunctor = std::function<void(const T&, PaintContext&)>;
    using tChildsAlignedFunctor = std::function<void(T&)>;

    // Runs the paint functor with the widget and the context; without one draws nothing.
    void onPaint(PaintContext& context) override
    {
        if (m_paintFunctor)
            m_paintFunctor(static_cast<const T&>(*this), context);
    }
    // Runs the childs-aligned functor after the children were aligned in a layout pass.
    void onChildsAligned() override
    {
        if (m_childsAlignedFunctor)
            m_childsAlignedFunctor(static_cast<T&>(*this));
    }

    bool hasPaintFunctor() const { return static_cast<bool>(m_paintFunctor); }

protected:
    void setPaintFunctor(tPaintFunctor functor) { m_paintFunctor = std::move(functor); }
    void setChildsAlignedFunctor(tChildsAlignedFunctor functor)
    {
        m_childsAlignedFunctor = std::move(functor);
    }

    tPaintFunctor m_paintFunctor;
    tChildsAlignedFunctor m_childsAlignedFunctor;
};

} // namespace Orvo::Vela
