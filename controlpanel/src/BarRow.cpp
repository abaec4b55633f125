/*
 * Creates a bar, inserts it under the given name, then sets sizing and left alignment.
 */
#include "BarRow.h"

std::shared_ptr<Orvo::Vela::Bar> insertBarRow(Orvo::Vela::Widget& parent, const char* name)
{
    auto bar = std::make_shared<Orvo::Vela::Bar>();
    parent.insertChildWidget(bar, name);
    bar->styleBreathMaxAndLengthByExtent();
    bar->style(Orvo::Vela::kAlignLeft, nullptr);
    return bar;
}
