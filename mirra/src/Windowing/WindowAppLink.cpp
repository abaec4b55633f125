/*
 * Keeps the installed link in a file-local pointer; a swap returns the former link, so it can be
 * restored.
 */
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra::DETAIL {

namespace {
WindowAppLink* s_pLink = nullptr;
} // namespace

WindowAppLink* getWindowAppLink()
{
    return s_pLink;
}

WindowAppLink* setWindowAppLink(WindowAppLink* link)
{
    WindowAppLink* before = s_pLink;
    s_pLink = link;
    return before;
}

} // namespace Orvo::Mirra::DETAIL
