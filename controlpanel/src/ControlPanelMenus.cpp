#include "ControlPanelMenus.h"

#include "Commands.h"

#include <Vosk/TextDomain.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cctype>

#ifndef ORVO_MAKER_WEB_HOST
#error "ORVO_MAKER_WEB_HOST (the maker's web site) must be defined by the build"
#endif

namespace fs = std::filesystem;
using Orvo::Mirra::HMenuBar;
using Orvo::Mirra::HPopupMenu;

namespace {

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
    std::vector<fs::path> manuals;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".pdf" && it->is_regular_file(error))
            manuals.push_back(it->path());
    }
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
            open.insertCommandAt(-1, manuals[i].filename().string(), CmdOpenManual + static_cast<int>(i), 0, 0);
        insertSubmenu(help, Orvo::Vosk::GetApplicationTextDomain().get("Open Manual"), open);
    }
    help.insertSeparatorAt(-1);
    help.insertCommandAt(-1, "Visit Kessa on the web", CmdVisitProductPage, 0, 0);
    help.insertCommandAt(-1, "Visit the Knowledge Base", CmdVisitKnowledgeBase, 0, 0);
    help.insertCommandAt(-1, "&About Kessa Control Panel", CmdAbout, 0, 0);
    insertSubmenu(bar, "&Help", help);
}
