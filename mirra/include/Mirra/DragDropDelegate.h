#pragma once
// IDragDropDelegate: the platform's side of drag and drop (what a drag carries, how to start one),
// one installed for the process. The application object installs the windowing delegate at
// construction; until then, and for an empty pointer, a delegate that answers nothing is installed.
// Main thread only.
#include <Mirra/DragDropEventData.h>
#include <Mirra/DragDropManager.h>
#include <Mirra/DragDropSupport.h>

#include <Vosk/FileName.h>

#include <memory>
#include <string>
#include <vector>

namespace Orvo::Mirra {

class ClipBoardFormat;
class ClipBoardFormatHandle;
class EventTarget;
class WindowBase;

class IDragDropDelegate {
public:
    using tOptionalImage = DragDropManager::tOptionalImage;

    virtual ~IDragDropDelegate() = default;
    virtual bool getFormat(const DragEventData& drag, ClipBoardFormat& format) const = 0;
    virtual bool containsFormat(const DragEventData& drag, const ClipBoardFormatHandle& handle) const = 0;
    // The internal drag data when it is of the format, else null.
    virtual DragDropData* getFormat(const DragEventData& drag, DragDropFormat format) const = 0;
    virtual bool containsFormat(const DragEventData& drag, DragDropFormat format) const = 0;
    // The platform's pasteboard reference of the drag.
    virtual void* getOSHandle(const DragEventData& drag) const = 0;
    virtual boost::optional<std::vector<Vosk::FileName>>
    getExternalFileList(const DragEventData& drag) const = 0;
    // UTF-8.
    virtual boost::optional<std::string> getExternalText(const DragEventData& drag) const = 0;
    virtual DragDropData* getInternalDragDropData(const DragEventData& drag) const = 0;
    virtual bool isExternalText(const DragEventData& drag) const = 0;
    virtual bool isExternalFileList(const DragEventData& drag) const = 0;
    virtual unsigned registerDNDFormat(const char* name) const = 0;
    virtual void DoDragText(const std::string& text, DragDropSupport::DropEffect effects,
                            const tOptionalImage& image) const = 0;
    virtual void DoDrag(DragDropData* data, DragDropSupport::DropEffect effects, WindowBase* window,
                        const tOptionalImage& image) const = 0;
    virtual void DoDragWithCallback(EventTarget* receiver, DragDropData* data,
                                    DragDropSupport::DropEffect effects, WindowBase* window,
                                    const tOptionalImage& image) const = 0;
};

// Installs the delegate (a nothing-doing one for an empty pointer) and deletes the one it replaces.
void setDragDropDelegate(std::unique_ptr<IDragDropDelegate> delegate);
// The installed delegate.
const IDragDropDelegate& getDragDropDelegate();
// The delegate over pasteboards and the content view.
std::unique_ptr<IDragDropDelegate> makeWindowingDragDropDelegate();

} // namespace Orvo::Mirra
