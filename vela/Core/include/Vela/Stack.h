#pragma once
// Stack: the page container. Of its children it shows one, the top child, filling the stack's
// content box inside the child's outer margins, and makes every other child inactive, so that they
// are neither painted nor reached by events and their timers stand still. Children excluded from
// alignment are left alone. A new top index takes effect at the next layout pass. It paints its own
// panel from the style sheet. Main thread only.
#include <Vela/WidgetTemplate.h>

namespace Orvo::Vela {

class Stack : public WidgetTemplate<Stack> {
public:
    Stack();

    // Sets the stack up after its insertion: the panel painter, a full repaint and the default
    // styling with the style class.
    Stack& style(const char* styleClass);

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // The index into the child list of the shown child; -1 (or any index that is not a child's)
    // shows none. A change requests a re-layout.
    void setTop(int index);
    int getTop() const { return m_iTop; }
    // Sizes the stack to its top child's current size, outer margins and the stack's margins;
    // nothing without a valid top index.
    void setSizeToTop();

    void onAlign() override;

protected:
    int m_iTop = -1;
};

} // namespace Orvo::Vela
