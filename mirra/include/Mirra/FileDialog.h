#pragma once
// FileDialog: the system's modal open panel, save panel or folder chooser, pre-set from a caption,
// a starting folder or file and file-type groups; the chosen item comes back as a FileName whose
// file type has been determined. The panel runs the main loop modally until the user confirms or
// cancels. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include <Vosk/FileName.h>

#include <objc/objc.h>

namespace Orvo::Vosk {
class FileTypeDescr;
class FileTypeGroupDescr;
} // namespace Orvo::Vosk

namespace Orvo::Mirra {

class WindowBase;

class FileDialog {
public:
    enum eFileAction : int { kOpenFile = 0, kSaveFile = 1, kChooseFolder = 2 };

    FileDialog() = default;

    void setCaption(const std::string& caption) { m_strCaption = caption; }
    void setInitialFileOrDirectory(const Vosk::FileName& item) { m_initial = item; }
    void setFileTypeGroups(std::vector<const Vosk::FileTypeGroupDescr*> groups)
    {
        m_collGroups = std::move(groups);
    }
    void setCanCreateDirectories(bool on) { m_bCanCreateDirectories = on; }
    void setShowExtensions(bool on) { m_bShowExtensions = on; }
    // Called with the save panel (an NSSavePanel) before it runs.
    void setSavePanelCallback(std::function<void(id panel)> callback)
    {
        m_savePanelCallback = std::move(callback);
    }

    // True when the user confirmed; the result is then getFileName(). `parent` is not used. Any
    // action but the three gives false without showing anything.
    bool doModal(eFileAction action, WindowBase* parent);
    const Vosk::FileName& getFileName() const { return m_result; }

private:
    Vosk::FileName m_result;
    Vosk::FileName m_initial;
    eFileAction m_eAction = kOpenFile;
    std::vector<const Vosk::FileTypeGroupDescr*> m_collGroups;
    std::vector<const Vosk::FileTypeDescr*> m_collTypes; // not consulted
    bool m_bCanCreateDirectories = true;
    bool m_bShowExtensions = false;
    std::string m_strCaption;
    std::function<void(id panel)> m_savePanelCallback;
};

} // namespace Orvo::Mirra
