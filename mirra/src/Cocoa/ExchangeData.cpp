/*
 * Moves data between clipboard formats and a Carbon pasteboard. One constructor retains a
 * pasteboard it is handed; the other creates one, fills it with the items a format writes and
 * keeps it only when at least one item went in. For reading, containsFormat looks for a flavour
 * conforming to the format's type, and getFormat then feeds the data to the format item by item,
 * converting UTF-8 text to UTF-16 on the way. The destructor releases the pasteboard, and a null
 * one reads as holding nothing.
 */
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/ExchangeData.h>

#include <CoreServices/UTType.h>
#include <Vosk/UtfToUtf.h>

#include <string>

namespace Orvo::Mirra {

namespace {

// The first flavour of the list that conforms to the type, or null.
CFStringRef firstConforming(CFArrayRef flavours, CFStringRef type)
{
    // The result is borrowed from the list and lives only as long as the list does, which is why
    // getFormat releases flavours after its last use of a flavour.
    for (CFIndex i = 0; i < CFArrayGetCount(flavours); ++i) {
        auto flavour = static_cast<CFStringRef>(CFArrayGetValueAtIndex(flavours, i));
        if (UTTypeConformsTo(flavour, type))
            return flavour;
    }
    return nullptr;
}

// An item's identifier and its flavour list (the caller's); false when either cannot be read.
bool readItem(PasteboardRef pasteboard, CFIndex index, PasteboardItemID& item, CFArrayRef& flavours)
{
    return PasteboardGetItemIdentifier(pasteboard, index, &item) == noErr &&
           PasteboardCopyItemFlavors(pasteboard, item, &flavours) == noErr;
}

} // namespace

ExchangeData::ExchangeData(PasteboardRef pasteboard)
    : m_pPasteboard(pasteboard ? static_cast<PasteboardRef>(const_cast<void*>(CFRetain(pasteboard)))
                               : nullptr)
{
}

ExchangeData::ExchangeData(const ClipBoardFormat& format, bool useClipboard)
{
    PasteboardRef pasteboard = nullptr;
    if (PasteboardCreate(useClipboard ? kPasteboardClipboard : kPasteboardUniqueName, &pasteboard) != noErr)
        return;
    // Clearing makes this process the owner. The flags then have to show ownership without a
    // modification, otherwise another process has taken the pasteboard in between and nothing may
    // be put on it.
    if (PasteboardClear(pasteboard) != noErr ||
        (PasteboardSynchronize(pasteboard) & (kPasteboardModified | kPasteboardClientIsOwner)) !=
            kPasteboardClientIsOwner) {
        CFRelease(pasteboard);
        return;
    }
    std::vector<CFDataRef> items;
    format.writeOSData(items);
    bool put = false;
    for (size_t k = 0; k < items.size(); ++k) {
        // Identifiers start at 1, so the first item does not get a null one.
        const auto item = reinterpret_cast<PasteboardItemID>(k + 1);
        // The call stands left of the ||, so later items are still put after one has succeeded,
        // and put stays true once set.
        put = PasteboardPutItemFlavor(pasteboard, item, format.getHandle()->getType(), items[k],
                                      kPasteboardFlavorNoFlags) == noErr ||
              put;
        CFRelease(items[k]);
    }
    if (!put) {
        CFRelease(pasteboard);
        return;
    }
    m_pPasteboard = pasteboard;
}

ExchangeData::~ExchangeData()
{
    if (m_pPasteboard)
        CFRelease(m_pPasteboard);
}

bool ExchangeData::containsFormat(const ClipBoardFormatHandle& handle) const
{
    ItemCount count = 0;
    if (!m_pPasteboard || PasteboardGetItemCount(m_pPasteboard, &count) != noErr || count == 0)
        return false;
    for (ItemCount i = 1; i <= count; ++i) {
        PasteboardItemID item = nullptr;
        CFArrayRef flavours = nullptr;
        if (!readItem(m_pPasteboard, static_cast<CFIndex>(i), item, flavours))
            return false;
        const bool conforms = firstConforming(flavours, handle.getType()) != nullptr;
        CFRelease(flavours);
        if (conforms)
            return true;
    }
    return false;
}

bool ExchangeData::getFormat(ClipBoardFormat& format) const
{
    ItemCount count = 0;
    // containsFormat has already turned away a null pasteboard, so the count is read without
    // another check.
    if (!containsFormat(*format.getHandle()) || PasteboardGetItemCount(m_pPasteboard, &count) != noErr)
        return false;
    format.notifyNumItems(count);
    if (count == 0)
        return false;
    const CFStringRef type = format.getHandle()->getType();
    const bool isText = CFEqual(type, kUTTypeUTF16PlainText);
    bool taken = false;
    for (ItemCount i = 1; i <= count; ++i) {
        PasteboardItemID item = nullptr;
        CFArrayRef flavours = nullptr;
        // An unreadable item ends the loop, but what earlier items delivered still counts.
        if (!readItem(m_pPasteboard, static_cast<CFIndex>(i), item, flavours))
            break;
        bool done = false;
        if (isText) {
            // Text prefers a UTF-8 flavour; the raw copy below serves when there is none or the
            // format refuses the converted data.
            if (CFStringRef utf8 = firstConforming(flavours, kUTTypeUTF8PlainText))
                done = copyAndConvertData(format, item, utf8);
        }
        if (!done) {
            if (CFStringRef flavour = firstConforming(flavours, type)) {
                CFDataRef data = nullptr;
                if (PasteboardCopyItemFlavorData(m_pPasteboard, item, flavour, &data) == noErr) {
                    done = format.addRawData(CFDataGetBytePtr(data), CFDataGetLength(data));
                    CFRelease(data);
                }
            }
        }
        CFRelease(flavours);
        taken = taken || done;
        // A format for a single item stops at the first one it accepts; refused items before it do
        // not end the search.
        if (taken && !format.canHoldMultipleItems())
            break;
    }
    return taken;
}

bool ExchangeData::copyAndConvertData(ClipBoardFormat& format, PasteboardItemID item,
                                      CFStringRef flavour) const
{
    CFDataRef data = nullptr;
    if (!m_pPasteboard || PasteboardCopyItemFlavorData(m_pPasteboard, item, flavour, &data) != noErr)
        return false;
    const UInt8* bytes = CFDataGetBytePtr(data);
    const std::string utf8(bytes ? reinterpret_cast<const char*>(bytes) : "",
                           static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    const Vosk::utf_to_utf_chseqref<char16_t, char> units(utf8);
    // The length is in bytes, while size counts 16-bit units: "aé" is three bytes of UTF-8,
    // becomes two units and is passed as 4.
    return format.addRawData(reinterpret_cast<const uint8_t*>(units.data()),
                             static_cast<long>(units.size() * 2));
}

} // namespace Orvo::Mirra
