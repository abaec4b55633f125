// The installed drag-and-drop delegate, the nothing-doing one, and the records' questions.
#include <Mirra/DragDropDelegate.h>

namespace Orvo::Mirra {

namespace {

// Answers each query with false, null, none or 0 and starts no drag, so callers can use the
// delegate without checking whether one was installed.
class NOPDragDropDelegate final : public IDragDropDelegate {
public:
    // The output format is left untouched; the result has to be checked before it is read.
    bool getFormat(const DragEventData&, ClipBoardFormat&) const override { return false; }
    bool containsFormat(const DragEventData&, const ClipBoardFormatHandle&) const override { return false; }
    DragDropData* getFormat(const DragEventData&, DragDropFormat) const override { return nullptr; }
    bool containsFormat(const DragEventData&, DragDropFormat) const override { return false; }
    void* getOSHandle(const DragEventData&) const override { return nullptr; }
    boost::optional<std::vector<Vosk::FileName>> getExternalFileList(const DragEventData&) const override
    {
        return boost::none;
    }
    boost::optional<std::string> getExternalText(const DragEventData&) const override { return boost::none; }
    DragDropData* getInternalDragDropData(const DragEventData&) const override { return nullptr; }
    bool isExternalText(const DragEventData&) const override { return false; }
    bool isExternalFileList(const DragEventData&) const override { return false; }
    // Each name yields 0, so ids obtained while this delegate is installed cannot be told apart.
    unsigned registerDNDFormat(const char*) const override { return 0; }
    void DoDragText(const std::string&, DragDropSupport::DropEffect, const tOptionalImage&) const override {}
    void DoDrag(DragDropData*, DragDropSupport::DropEffect, WindowBase*, const tOptionalImage&) const override
    {
    }
    void DoDragWithCallback(EventTarget*, DragDropData*, DragDropSupport::DropEffect, WindowBase*,
                            const tOptionalImage&) const override
    {
    }
};

// Installed at static initialisation; deleted at exit.
std::unique_ptr<IDragDropDelegate> gDragDropDelegate = std::make_unique<NOPDragDropDelegate>();

} // namespace

// Takes ownership and destroys the previous delegate. Null puts the idle one back, which keeps the
// pointer non-null for the unchecked uses below.
void setDragDropDelegate(std::unique_ptr<IDragDropDelegate> delegate)
{
    gDragDropDelegate = delegate ? std::move(delegate) : std::make_unique<NOPDragDropDelegate>();
}

// The reference holds only until the next setDragDropDelegate, so fetch it for each use instead of
// keeping it.
const IDragDropDelegate& getDragDropDelegate()
{
    return *gDragDropDelegate;
}

// The answer depends on the delegate installed at the time of the call; the record adds nothing
// but itself.
bool DragEventData::getFormat(ClipBoardFormat& format) const
{
    return gDragDropDelegate->getFormat(*this, format);
}

bool DragEventData::containsFormat(const ClipBoardFormatHandle& handle) const
{
    return gDragDropDelegate->containsFormat(*this, handle);
}

} // namespace Orvo::Mirra
