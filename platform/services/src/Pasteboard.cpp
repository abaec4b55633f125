// The Pasteboard Manager: named boards of items with flavours, inside the process.
#include <ApplicationServices/Pasteboard.h>

#include <CoreFoundation/CFRuntime.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Flavor {
    CFStringRef type; // retained by the board
    std::vector<UInt8> bytes;
};

struct Item {
    PasteboardItemID id;
    std::vector<Flavor> flavors;
};

struct Board {
    CFStringRef name = nullptr; // retained
    unsigned long long generation = 0;
    unsigned long long owner = 0; // the owning client, 0 for none
    std::vector<Item> items;

    ~Board()
    {
        clear();
        if (name)
            CFRelease(name);
    }

    void clear()
    {
        for (Item& item : items) {
            for (Flavor& flavor : item.flavors)
                CFRelease(flavor.type);
        }
        items.clear();
    }

    Item* find(PasteboardItemID id)
    {
        auto found =
            std::find_if(items.begin(), items.end(), [id](const Item& item) { return item.id == id; });
        return found == items.end() ? nullptr : &*found;
    }
};

// Boards created by name stay for the process; unique boards while a reference holds them.
struct Registry {
    std::vector<std::shared_ptr<Board>> named;
    std::vector<std::weak_ptr<Board>> unique;
    unsigned long long uniqueCounter = 0;
    unsigned long long clientCounter = 0;

    std::shared_ptr<Board> find(CFStringRef name)
    {
        for (const std::shared_ptr<Board>& board : named) {
            if (CFEqual(board->name, name))
                return board;
        }
        for (const std::weak_ptr<Board>& weak : unique) {
            std::shared_ptr<Board> board = weak.lock();
            if (board && CFEqual(board->name, name))
                return board;
        }
        return nullptr;
    }

    std::shared_ptr<Board> make(CFStringRef name)
    {
        auto board = std::make_shared<Board>();
        board->name = static_cast<CFStringRef>(CFRetain(name));
        return board;
    }
};

Registry& registry()
{
    static Registry* s_registry = new Registry(); // boards outlive every static that holds a reference
    return *s_registry;
}

} // namespace

struct OpaquePasteboardRef : objc_object {
    std::shared_ptr<Board> board;
    unsigned long long client = 0;
    unsigned long long seen = 0; // the board's generation at this client's last synchronization
};

namespace {

void finalizePasteboard(CFTypeRef cf)
{
    static_cast<OpaquePasteboardRef*>(const_cast<void*>(cf))->~OpaquePasteboardRef();
}

const CFRuntimeClass kPasteboardClass = {"__PasteboardRef", nullptr, &finalizePasteboard,
                                         nullptr,           nullptr, nullptr};

} // namespace

CFTypeID PasteboardGetTypeID()
{
    static const CFTypeID s_type = _CFRuntimeRegisterClass(&kPasteboardClass);
    return s_type;
}

OSStatus PasteboardCreate(CFStringRef inName, PasteboardRef* outPasteboard)
{
    if (!outPasteboard)
        return paramErr;
    Registry& boards = registry();
    std::shared_ptr<Board> board;
    if (inName) {
        board = boards.find(inName);
        if (!board) {
            board = boards.make(inName);
            boards.named.push_back(board);
        }
    } else {
        boards.unique.erase(std::remove_if(boards.unique.begin(), boards.unique.end(),
                                           [](const std::weak_ptr<Board>& weak) { return weak.expired(); }),
                            boards.unique.end());
        const std::string name = "orvo.pasteboard.unique." + std::to_string(++boards.uniqueCounter);
        CFStringRef uniqueName = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
        board = boards.make(uniqueName);
        CFRelease(uniqueName);
        boards.unique.push_back(board);
    }
    OpaquePasteboardRef* ref = _CFRuntimeCreate<OpaquePasteboardRef>(PasteboardGetTypeID());
    if (!ref)
        return memFullErr;
    ref->board = board;
    ref->client = ++boards.clientCounter;
    ref->seen = board->generation;
    *outPasteboard = ref;
    return noErr;
}

OSStatus PasteboardClear(PasteboardRef inPasteboard)
{
    if (!inPasteboard)
        return paramErr;
    Board& board = *inPasteboard->board;
    board.clear();
    board.owner = inPasteboard->client;
    inPasteboard->seen = ++board.generation;
    return noErr;
}

PasteboardSyncFlags PasteboardSynchronize(PasteboardRef inPasteboard)
{
    if (!inPasteboard)
        return 0;
    const Board& board = *inPasteboard->board;
    PasteboardSyncFlags flags = 0;
    if (inPasteboard->seen != board.generation)
        flags |= kPasteboardModified;
    if (board.owner == inPasteboard->client)
        flags |= kPasteboardClientIsOwner;
    inPasteboard->seen = board.generation;
    return flags;
}

OSStatus PasteboardGetItemCount(PasteboardRef inPasteboard, ItemCount* outItemCount)
{
    if (!inPasteboard || !outItemCount)
        return paramErr;
    *outItemCount = inPasteboard->board->items.size();
    return noErr;
}

OSStatus PasteboardGetItemIdentifier(PasteboardRef inPasteboard, CFIndex inIndex, PasteboardItemID* outItem)
{
    if (!inPasteboard || !outItem)
        return paramErr;
    const std::vector<Item>& items = inPasteboard->board->items;
    if (inIndex < 1 || static_cast<size_t>(inIndex) > items.size())
        return badPasteboardIndexErr;
    *outItem = items[static_cast<size_t>(inIndex) - 1].id;
    return noErr;
}

OSStatus PasteboardCopyItemFlavors(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                   CFArrayRef* outFlavorTypes)
{
    if (!inPasteboard || !outFlavorTypes)
        return paramErr;
    const Item* item = inPasteboard->board->find(inItem);
    if (!item)
        return badPasteboardItemErr;
    CFMutableArrayRef types = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const Flavor& flavor : item->flavors)
        CFArrayAppendValue(types, flavor.type);
    *outFlavorTypes = types;
    return noErr;
}

OSStatus PasteboardCopyItemFlavorData(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                      CFStringRef inFlavorType, CFDataRef* outData)
{
    if (!inPasteboard || !inFlavorType || !outData)
        return paramErr;
    const Item* item = inPasteboard->board->find(inItem);
    if (!item)
        return badPasteboardItemErr;
    for (const Flavor& flavor : item->flavors) {
        if (CFEqual(flavor.type, inFlavorType)) {
            *outData = CFDataCreate(nullptr, flavor.bytes.data(), static_cast<CFIndex>(flavor.bytes.size()));
            return noErr;
        }
    }
    return badPasteboardFlavorErr;
}

OSStatus PasteboardPutItemFlavor(PasteboardRef inPasteboard, PasteboardItemID inItem,
                                 CFStringRef inFlavorType, CFDataRef inData, PasteboardFlavorFlags)
{
    if (!inPasteboard || !inFlavorType || !inData)
        return paramErr;
    Board& board = *inPasteboard->board;
    if (board.owner != inPasteboard->client)
        return notPasteboardOwnerErr;
    Item* item = board.find(inItem);
    if (item) {
        for (const Flavor& flavor : item->flavors) {
            if (CFEqual(flavor.type, inFlavorType))
                return duplicatePasteboardFlavorErr;
        }
    } else {
        board.items.push_back(Item{inItem, {}});
        item = &board.items.back();
    }
    const UInt8* bytes = CFDataGetBytePtr(inData);
    const CFIndex length = CFDataGetLength(inData);
    Flavor flavor{CFStringCreateCopy(nullptr, inFlavorType), {}};
    if (bytes && length > 0)
        flavor.bytes.assign(bytes, bytes + length);
    item->flavors.push_back(std::move(flavor));
    inPasteboard->seen = ++board.generation;
    return noErr;
}

OSStatus PasteboardCopyName(PasteboardRef inPasteboard, CFStringRef* outName)
{
    if (!inPasteboard || !outName)
        return paramErr;
    *outName = static_cast<CFStringRef>(CFRetain(inPasteboard->board->name));
    return noErr;
}
