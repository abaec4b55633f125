// The windowing drag-and-drop delegate: drags over pasteboards and the content view.
#include <Mirra/ClipBoardFormat.h>
#include <Mirra/DragDropDelegate.h>
#include <Mirra/ExchangeData.h>

#include <Vosk/StringUtil.h>

namespace Orvo::Mirra {

namespace {

// Keeps no state: each answer is read afresh from the event's exchange data. Formats named by a
// handle are looked up on the pasteboard directly, while those named by a DragDropFormat go
// through the internal format, which carries a DragDropData object.
class WindowingDragDropDelegate final : public IDragDropDelegate {
public:
    bool getFormat(const DragEventData& drag, ClipBoardFormat& format) const override
    {
        // An event without exchange data counts as having no formats; the other queries here treat
        // a null the same way.
        return drag.data && drag.data->getFormat(format);
    }

    bool containsFormat(const DragEventData& drag, const ClipBoardFormatHandle& handle) const override
    {
        return drag.data && drag.data->containsFormat(handle);
    }

    // Gives the internal data only when its format id equals the one asked for; a drag with other
    // internal data, or with none, gives null.
    DragDropData* getFormat(const DragEventData& drag, DragDropFormat format) const override
    {
        DragDropData* data = getInternalDragDropData(drag);
        return data && data->getFormatId() == format.id ? data : nullptr;
    }

    bool containsFormat(const DragEventData& drag, DragDropFormat format) const override
    {
        // Asks the getter itself, so true here means that getFormat returns data for the same
        // event.
        return getFormat(drag, format) != nullptr;
    }

    void* getOSHandle(const DragEventData& drag) const override
    {
        return drag.data ? drag.data->getPasteboard() : nullptr;
    }

    // None means that the drag offers no file list, which callers can tell apart from a list that
    // is empty.
    boost::optional<std::vector<Vosk::FileName>> getExternalFileList(const DragEventData& drag) const override
    {
        FileListClipBoardFormat files;
        if (!drag.data || !drag.data->getFormat(files))
            return boost::none;
        return files.getFileNames();
    }

    boost::optional<std::string> getExternalText(const DragEventData& drag) const override
    {
        TextClipBoardFormat text;
        if (!drag.getFormat(text))
            return boost::none;
        return Vosk::StringUtil::fromUTF_filter(text.getValue());
    }

    // Both DragDropFormat queries rest on this. Null means the pasteboard lacks the internal
    // format, as with a drag that carries only text or files.
    DragDropData* getInternalDragDropData(const DragEventData& drag) const override
    {
        InternalClipBoardFormat internal;
        if (!drag.data || !drag.data->getFormat(internal))
            return nullptr;
        return internal.getDragDropData();
    }

    bool isExternalText(const DragEventData& drag) const override
    {
        // Checks for the format without fetching the text. The temporary format lives to the end
        // of the full expression, so its handle is still valid during the call.
        return drag.containsFormat(*TextClipBoardFormat().getHandle());
    }

    bool isExternalFileList(const DragEventData& drag) const override
    {
        return drag.containsFormat(*FileListClipBoardFormat().getHandle());
    }

    unsigned registerDNDFormat(const char* name) const override
    {
        return DragDropManager::registerFormat(name);
    }

    void DoDragText(const std::string& text, DragDropSupport::DropEffect effects,
                    const tOptionalImage& image) const override
    {
        TextClipBoardFormat format;
        format.setValue(text);
        // The null receiver means that no event target is named for this drag.
        DragDropManager::DoDragWithCallback(nullptr, format, effects, image);
    }

    void DoDrag(DragDropData* data, DragDropSupport::DropEffect effects, WindowBase* window,
                const tOptionalImage& image) const override
    {
        // The source window travels inside the format together with the data. This is
        // DoDragWithCallback without a receiver.
        DragDropManager::DoDragWithCallback(nullptr, InternalClipBoardFormat(data, window), effects, image);
    }

    void DoDragWithCallback(EventTarget* receiver, DragDropData* data, DragDropSupport::DropEffect effects,
                            WindowBase* window, const tOptionalImage& image) const override
    {
        DragDropManager::DoDragWithCallback(receiver, InternalClipBoardFormat(data, window), effects, image);
    }
};

} // namespace

// The caller owns the result; the Application constructor installs one as the process's delegate.
std::unique_ptr<IDragDropDelegate> makeWindowingDragDropDelegate()
{
    return std::make_unique<WindowingDragDropDelegate>();
}

} // namespace Orvo::Mirra
