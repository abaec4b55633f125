#include "ControlPanelMenus.h"

#include "Commands.h"

#include <Vosk/FileName.h>
#include <Vosk/FileSearch.h>
#include <Vosk/FileTypeManager.h>
#include <Vosk/TextDomain.h>
#include <objc/runtime.h>

#include <algorithm>

#ifndef ORVO_MAKER_WEB_HOST
#error "ORVO_MAKER_WEB_HOST (the maker's web site) must be defined by the build"
#endif

namespace fs = std::filesystem;
using Orvo::Mirra::HMenuBar;
using Orvo::Mirra::HPopupMenu;

namespace {

// The Finder type code that names no particular type ("????").
constexpr Orvo::Vosk::FileTypeMacMagic kAnyMacMagic = 0x3F3F3F3F;

// Inserts the popup as a submenu; the item holds the menu from then on, so the reference that
// create made is given up (a popup without items is not inserted and goes here).
void insertSubmenu(Orvo::Mirra::HMenu& menu, const std::string& title, HPopupMenu& popup)
{
    menu.insertSubMenuAt(-1, title, popup);
    objc_release(popup.getNSMenu());
}

} // namespace

std::vector<fs::path> findHelpDocuments(const fs::path& folder)
{
    using Orvo::Vosk::FileTypeManager;
    std::vector<fs::path> manuals;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return manuals;

    // A type of our own for the search, registered only while it runs. The search yields visible
    // files only: no "._" companions copied from another system, no editors' lock files.
    FileTypeManager::RegistrationHandle registration = FileTypeManager::beginRegister();
    const Orvo::Vosk::FileTypeDescr* pdf =
        FileTypeManager::registerType("PDF Document", "PDF Documents", "pdf", kAnyMacMagic);
    FileTypeManager::endRegister(registration);
    if (pdf) {
        Orvo::Vosk::FileSearch search(
            pdf, Orvo::Vosk::FileName(boost::filesystem::path(folder.string() + "/")), 0);
        Orvo::Vosk::FileName found;
        while (search.findNext(found, nullptr))
            manuals.emplace_back(found.getFilesystemPath());
    }
    FileTypeManager::unregister(registration);

    std::sort(manuals.begin(), manuals.end());
    if (manuals.size() > kMaxManuals)
        manuals.resize(kMaxManuals);
    return manuals;
}

std::string productPageURL()
{
    return std::string("http://") + ORVO_MAKER_WEB_HOST + "/pelluminfo";
}

std::string knowledgeBaseURL()
{
    return std::string("http://") + ORVO_MAKER_WEB_HOST + "/knowledge/";
}

void buildMenuBar(HMenuBar& bar, const std::vector<fs::path>& manuals)
{
    HPopupMenu file;
    file.create(1);
    file.insertCommandAt(-1, "Enable auto start on login", CmdToggleAutostart, 0, 0);
    file.insertCommandAt(-1, "Hide Window on Startup", CmdToggleStartMinimized, 0, 0);
    insertSubmenu(bar, "&File", file);

    HPopupMenu view;
    view.create(2);
    view.insertCommandAt(-1, "Show Tooltips", CmdToggleTooltips, 0, 0);
    insertSubmenu(bar, "&View", view);

    HPopupMenu help;
    help.create(3);
    if (!manuals.empty()) {
        HPopupMenu open;
        open.create(4);
        for (std::size_t i = 0; i < manuals.size() && i < kMaxManuals; ++i)
            open.insertCommandAt(-1, manuals[i].filename().string(), CmdOpenManual + static_cast<int>(i), 0,
                                 0);
        insertSubmenu(help, Orvo::Vosk::GetApplicationTextDomain().get("Open Manual"), open);
    }
    help.insertSeparatorAt(-1);
    help.insertCommandAt(-1, "Visit Kessa on the web", CmdVisitProductPage, 0, 0);
    help.insertCommandAt(-1, "Visit the Knowledge Base", CmdVisitKnowledgeBase, 0, 0);
    help.insertCommandAt(-1, "&About Kessa Control Panel", CmdAbout, 0, 0);
    insertSubmenu(bar, "&Help", help);
}
