#pragma once
// Bar: the packing container. It places its children one after another along one axis, from the
// edge its direction names (left, top, bottom or right), with a fixed gap between neighbours, and
// can give the remaining length to one flexible child. It can also size itself from its children:
// its breadth from the widest child (before and after they are arranged) and its length from the
// sum of its children. It paints its own panel from the style sheet.
//
// Terms: a horizontal Bar packs from the left or the right, a vertical one from the top or the
// bottom. A widget's length is its size along the Bar's axis, its breadth the size across it.
// Packed children are the active ones (in an active parent chain) that take part in alignment;
// extent children are the packed ones that are also visible; breadth children are all active ones.
//
// Use: create it shared, insert it into its parent, then call style and, where needed, one of the
// automatic-size styles (style... below) and setFlex. Application panels derive from it. Main thread only.
#include <functional>

#include <Vela/Margin.h>
#include <Vela/PanelDrawer.h>
#include <Vela/WidgetTemplate.h>

namespace Orvo::Vela {

class Bar : public WidgetTemplate<Bar> {
public:
    Bar();

    // Sets the Bar up after its insertion: the direction (a change requests a re-layout), the
    // panel painter, a full repaint and the default styling with the style class.
    Bar& style(eWidgetAlignment direction, const char* styleClass);

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // The child (by index into the child list) that takes the remaining length; -1 for none.
    // An index that is not a child's is ignored by the layout.
    void setFlex(int index);
    int getFlex() const { return m_iFlex; }

    // The length the extent children need with their outer margins and the gaps between them, plus
    // the Bar's own margins along the axis when withMargins; 0 for a direction that packs nothing.
    int getExtent(bool withMargins) const;
    // Sets the length to getExtent(true); the breadth stays.
    void setLengthByExtent();
    // Sets the breadth to that of the broadest child plus the Bar's margins across the axis; the
    // length stays.
    void setBreadthMax();

    // Breadth from the children, fitted before and after they are arranged; turns length-by-extent
    // off.
    Bar& styleBreadthMax();
    // Length from the children after they are arranged; a parent's packing no longer sets it.
    Bar& styleLengthByExtent();
    // Both: the breadth before the arrangement, the length after it.
    Bar& styleBreathMaxAndLengthByExtent();

    eWidgetAlignment getDirection() const { return m_eDirection; }
    bool isHorizontal() const { return isHorizontalAlignment(m_eDirection); }
    int getSpacing() const { return m_iSpacing; }
    bool isLengthByExtent() const { return m_bLengthByExtent; }

    void onAlign() override;
    // Reads "spacing", then the widget's own values; reports to the error log where the sheet gives
    // a size that the automatic sizes compute (the automatic size still wins).
    void onStyleSheetChanged() override;
    void setArrangedWidth(int width) override;
    void setArrangedHeight(int height) override;

protected:
    eWidgetAlignment m_eDirection = kAlignTop;
    // The gap between two packed neighbours, from the style property "spacing".
    int m_iSpacing = 0;
    int m_iFlex = -1;
    std::function<void(Bar&)> m_preAlignFunctor;
    bool m_bLengthByExtent = false;
    PanelDrawer m_drawer;

private:
    // Logs a layout contradiction when a rule gives the property to this Bar.
    void checkContradiction(orvo::symbol property, const char* automatic) const;
    // Gives the flexible child what the other packed children leave of the inner length.
    void alignFlexibleChild();
};

} // namespace Orvo::Vela
