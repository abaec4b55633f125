/*
 * Keeps the status bar menu as a tree of items and sends the whole tree to the Cocoa
 * implementation after each change. Inserting or clearing edits the tree first and then rebuilds,
 * which does nothing until init has created the implementation. Clicks return through the two free
 * callback functions to the single shared menu, which offers the command to its target and then to
 * the application.
 */
#include "Mirra/StatusBarMenu.h"

#include <Mirra/Application.h>
#include <Vosk/Assertion.h>

#include "Cocoa/StatusBarMenuImpl.h"

namespace Orvo::Mirra {

namespace {

// Depth first, in order: the entry itself, then its children, then the next entry.
StatusBarMenu::tMenuItem* findMenuItem(std::vector<StatusBarMenu::tMenuItem>& list, int id)
{
    for (StatusBarMenu::tMenuItem& item : list) {
        if (item.commandId == id)
            return &item;
        if (StatusBarMenu::tMenuItem* found = findMenuItem(item.children, id))
            return found;
    }
    return nullptr;
}

} // namespace

StatusBarMenu* StatusBarMenu::get()
{
    static StatusBarMenu s_menu;
    return &s_menu;
}

StatusBarMenu::~StatusBarMenu()
{
    if (m_pImpl)
        Orvo_Mirra_StatusBarMenuImpl_Release(m_pImpl);
}

void StatusBarMenu::init(EventTarget* target, const char* imageName, const char* toolTip)
{
    m_pTarget = target;
    // A second call replaces the target but keeps the existing implementation object, so just its
    // image and tool tip change.
    if (!m_pImpl)
        m_pImpl = Orvo_Mirra_StatusBarMenuImpl_Init(imageName, toolTip);
    else
        change(imageName, toolTip);
}

void StatusBarMenu::change(const char* imageName, const char* toolTip)
{
    if (m_pImpl)
        Orvo_Mirra_StatusBarMenuImpl_Change(m_pImpl, imageName, toolTip);
}

void StatusBarMenu::insertCommandAt(int pos, const char* title, int commandId, unsigned flags, int parentId)
{
    insertAt(pos, tMenuItem{title ? title : "", commandId, flags, false, {}}, parentId);
}

void StatusBarMenu::insertSeparatorAt(int pos, int parentId)
{
    insertAt(pos, tMenuItem{std::string(), 0, 0, true, {}}, parentId);
}

void StatusBarMenu::insertAt(int pos, tMenuItem item, int parentId)
{
    // Parent 0 means the top level, and an id that is not found falls back to it too. Separators
    // carry id 0, so they can't become parents.
    std::vector<tMenuItem>* list = &m_collItems;
    if (parentId != 0)
        if (tMenuItem* parent = findMenuItem(m_collItems, parentId))
            list = &parent->children;
    // A negative position appends. Otherwise the position may equal the size: a list of 3 items
    // takes 0 to 3.
    if (pos < 0) {
        list->push_back(std::move(item));
    } else {
        VOSK_ASSERT(static_cast<size_t>(pos) <= list->size(), "status menu position past the end");
        list->insert(list->begin() + pos, std::move(item));
    }
    rebuild();
}

void StatusBarMenu::removeAllItems()
{
    m_collItems.clear();
    m_nDefaultCommandID = 0;
    m_nAboutToShowCommandID = 0;
    rebuild();
}

void StatusBarMenu::rebuild()
{
    if (!m_pImpl)
        return;
    Orvo_Mirra_StatusBarMenuImpl_ClearMenu(m_pImpl);
    buildSystemMenu(m_collItems, nullptr);
}

void StatusBarMenu::buildSystemMenu(const std::vector<tMenuItem>& list, void* parentItem)
{
    for (const tMenuItem& item : list) {
        // Having children is what makes an item a submenu; the flags it was inserted with are then
        // not passed on.
        if (item.children.empty()) {
            const unsigned flags = item.separator ? DETAIL::kStatusItemSeparator : item.flags;
            Orvo_Mirra_StatusBarMenuImpl_SetMenuItem(m_pImpl, item.title.c_str(), item.commandId, flags,
                                                     parentItem);
        } else {
            void* created = Orvo_Mirra_StatusBarMenuImpl_SetMenuItem(
                m_pImpl, item.title.c_str(), item.commandId, DETAIL::kStatusItemSubmenu, parentItem);
            buildSystemMenu(item.children, created);
        }
    }
}

void StatusBarMenu::sendCommand(int commandId)
{
    // Separators and an unset about-to-show command have id 0, so neither sends an event.
    if (commandId == 0)
        return;
    CommandEventData command;
    command.commandId = commandId;
    // A target that returns true ends the delivery; otherwise the application gets the same event.
    if (m_pTarget && m_pTarget->sendEvent(kEventCommand, &command))
        return;
    if (Application* app = Application::getApplication())
        app->sendEvent(kEventCommand, &command);
}

void StatusBarMenu::sendAboutToShowCommand()
{
    sendCommand(m_nAboutToShowCommandID);
}

} // namespace Orvo::Mirra

void Orvo_Mirra_StatusBarMenuImpl_CommandCallback(int commandId)
{
    Orvo::Mirra::StatusBarMenu::get()->sendCommand(commandId);
}

void Orvo_Mirra_StatusBarMenuImpl_AboutToShowCallback()
{
    Orvo::Mirra::StatusBarMenu::get()->sendAboutToShowCommand();
}
