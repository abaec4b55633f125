#pragma once
// HelpManager: the control panel's help texts and its tooltip. It fills the widget library's
// help-text table and, when the pane reports the pointer over a widget with help, fills the
// tooltip label, places it beside the widget and marks it pending; the root panel shows a pending
// tooltip at its next poll (after m_uDelay polls). Main thread only.
#include <Vela/HelpManager.h>
#include <Vela/Label.h>
#include <Vosk/Point.h>

#include <cstdint>
#include <memory>

// The help ids the panels give their widgets.
enum eHelpId : int {
    HelpCurrentPage = 10,
    HelpStartupPage = 11,
    HelpDirectThru = 12,
    HelpMulticoreCable = 13,
    HelpPhono = 14,
    HelpLine = 15,
};

class HelpManager : public Orvo::Vela::HelpManager {
public:
    HelpManager();

    void onGUIEvent(eGUIEvent event) override;
    // Places the tooltip for `widget` with `text`; a tooltip pending for the same widget stays put.
    void performContextHelpAction(const Orvo::Vela::Widget* widget, const std::string& text) override;
    // Hides the tooltip and forgets the widget.
    void resetContextHelpAction() override;

    std::shared_ptr<Orvo::Vela::Label> m_pToolTip; // the root panel's "labelToolTip"
    uint32_t m_uDelay = 0;                         // polls between placing and showing
    Orvo::Vosk::Point m_ptWindowSize{0, 0};        // x: the right limit for tooltips, 0 none
    bool m_bShowToolTips = true;
    const Orvo::Vela::Widget* m_pLastWidget = nullptr;
    bool m_bPending = false;
    uint32_t m_uTickCount = 0;
};
