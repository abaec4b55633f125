#pragma once
// ClipBoard: the system clipboard, the pasteboard named kPasteboardClipboard, written and read
// with clipboard formats. Main thread only.
namespace Orvo::Mirra {

class ClipBoardFormat;

class ClipBoard {
public:
    // Replaces the clipboard's content with the format's items.
    static void setFormat(const ClipBoardFormat& format);
    // Reads the clipboard into the format; false (format unchanged) when it holds nothing usable.
    static bool getFormat(ClipBoardFormat& format);
};

} // namespace Orvo::Mirra
