#include <Mirra/ClipBoard.h>
#include <Mirra/ExchangeData.h>

namespace Orvo::Mirra {

void ClipBoard::setFormat(const ClipBoardFormat& format)
{
    ExchangeData written(format, true);
}

bool ClipBoard::getFormat(ClipBoardFormat& format)
{
    PasteboardRef clipboard = nullptr;
    if (PasteboardCreate(kPasteboardClipboard, &clipboard) != noErr)
        return false;
    PasteboardSynchronize(clipboard);
    const ExchangeData exchange(clipboard);
    CFRelease(clipboard);
    return exchange.getFormat(format);
}

} // namespace Orvo::Mirra
