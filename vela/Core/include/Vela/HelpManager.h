#pragma once
// HelpManager: the interface through which the pane asks the application for context help. The
// application implements it, fills m_collHelpTexts and stores it in the pane, which does not own it.
// On each pointer move the pane looks up the nearest help id of the widget under the pointer and
// calls performContextHelpAction with its text, or resetContextHelpAction. Main thread only.
#include <map>
#include <string>

namespace Orvo::Vela {

class Widget;

class HelpManager {
public:
    // Interface events; the widget library sends none.
    enum eGUIEvent : int { kGUIEventNone = 0 };

    virtual void onGUIEvent(eGUIEvent event);
    // Show `text` for `widget` (the widget under the pointer).
    virtual void performContextHelpAction(const Widget* widget, const std::string& text) = 0;
    // Withdraw any help shown.
    virtual void resetContextHelpAction() = 0;

    // Help texts by help id (UTF-8).
    std::map<unsigned, std::string> m_collHelpTexts;

protected:
    ~HelpManager() = default;
};

} // namespace Orvo::Vela
