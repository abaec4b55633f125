#pragma once
// ExchangeData: one pasteboard, written or read with clipboard formats; shared by the clipboard
// and drag and drop. It retains its pasteboard while it lives. Pasteboard failures read as false
// or leave the object without a pasteboard; nothing is thrown. Main thread only.
#include <ApplicationServices/Pasteboard.h>

namespace Orvo::Mirra {

class ClipBoardFormat;
class ClipBoardFormatHandle;

class ExchangeData {
public:
    // Wraps and retains an existing pasteboard (null gives none).
    explicit ExchangeData(PasteboardRef pasteboard);
    // Opens the system clipboard (useClipboard) or a new pasteboard with a unique name, empties it
    // and writes the format's items (numbered from 1); holds no pasteboard when any step fails or
    // no item could be put.
    ExchangeData(const ClipBoardFormat& format, bool useClipboard);
    ExchangeData(const ExchangeData&) = delete;
    ExchangeData& operator=(const ExchangeData&) = delete;
    ~ExchangeData();

    // Whether some item has a flavour that conforms to the handle's type.
    bool containsFormat(const ClipBoardFormatHandle& handle) const;
    // Reads the pasteboard's items into the format: for UTF-16 text a UTF-8 flavour first, else the
    // first flavour of the format's type; only the first item taken unless the format holds many.
    // True when the format took some item.
    bool getFormat(ClipBoardFormat& format) const;
    // The flavour's bytes as UTF-8, handed to the format as UTF-16 units (invalid code points dropped).
    bool copyAndConvertData(ClipBoardFormat& format, PasteboardItemID item, CFStringRef flavour) const;

    PasteboardRef getPasteboard() const { return m_pPasteboard; }

private:
    PasteboardRef m_pPasteboard = nullptr;
};

} // namespace Orvo::Mirra
