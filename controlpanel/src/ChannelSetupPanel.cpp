/*
 * Builds one channel's column of controls and keeps the Phono and Line switches exclusive. A click
 * raises a switch's value signal, which calls the owner's callback if one is bound. Values read
 * from the interface come in through updateControls and are set silently, except the input mode,
 * which can go back out through the same callback. build must run first, because updating, locking
 * and clearing use the switches it creates.
 */
#include "ChannelSetupPanel.h"

#include "BarRow.h"
#include "HelpManager.h"

using Orvo::Vela::Label;
using Orvo::Vela::Switcher;

ChannelSetupPanel::ChannelSetupPanel() = default;

void ChannelSetupPanel::build()
{
    style(Orvo::Vela::kAlignTop, "ControlPanel");
    // Headlines pass no help id and keep -1; a switch and its label carry the same one.
    auto label = [](Widget& parent, const char* name, const char* text, const char* styleClass,
                    int helpId = -1) {
        auto l = std::make_shared<Label>();
        parent.insertChildWidget(l, name);
        l->style(text, styleClass);
        l->m_iHelpId = helpId;
        return l;
    };
    auto sw = [](Widget& parent, const char* name, const char* styleClass, int helpId) {
        auto s = std::make_shared<Switcher>();
        parent.insertChildWidget(s, name);
        s->style("", 0, 2, styleClass);
        s->m_iHelpId = helpId;
        return s;
    };
    m_pLabelTitle = label(*this, "labelChannelSetupTitle", "", "ChannelSetupTitle");
    label(*this, "labelInputRouting", "Input Routing", "ControlPanelHeadline");
    auto routing = insertBarRow(*this, "barRowInputRouting");
    m_pSwDirectThru = sw(*routing, "swDirectThru", "ControlPanelCheckbox", HelpDirectThru);
    label(*routing, "labelDirectThru", "Direct Thru", "ControlPanelLabel", HelpDirectThru);
    label(*this, "labelInputSens", "Input Sens", "ControlPanelHeadline");
    auto phono = insertBarRow(*this, "barRowPhono");
    m_pSwPhono = sw(*phono, "swPhono", "ControlPanelSwitch", HelpPhono);
    label(*phono, "labelPhono", "Phono", "ControlPanelLabel", HelpPhono);
    auto lineRow = insertBarRow(*this, "barRowLine");
    m_pSwLine = sw(*lineRow, "swLine", "ControlPanelSwitch", HelpLine);
    label(*lineRow, "labelLine", "Line", "ControlPanelLabel", HelpLine);
    m_pLabelConnection = label(*this, "labelConnection", "Connection", "ControlPanelHeadline");
    // The group starts inactive and becomes active once updateControls gets a Multicore Cable
    // value other than -1.
    m_pLabelConnection->setActive(false);
    m_pBarRowConnection = insertBarRow(*this, "barRowConnection");
    m_pBarRowConnection->setActive(false);
    m_pSwMulticoreCable =
        sw(*m_pBarRowConnection, "swMulticoreCable", "ControlPanelCheckbox", HelpMulticoreCable);
    label(*m_pBarRowConnection, "labelMulticoreCable", "Multicore Cable", "ControlPanelLabel",
          HelpMulticoreCable);

    m_pSwDirectThru->valueSignal.connect([this](int) {
        if (m_fnDirectThru)
            m_fnDirectThru(m_pSwDirectThru->getValue() == 1);
    });
    m_pSwMulticoreCable->valueSignal.connect([this](int) {
        if (m_fnMulticoreCable)
            m_fnMulticoreCable(m_pSwMulticoreCable->getValue() == 1);
    });
    // The new value is ignored: either switch selects its own mode, so a click that turns one off
    // turns it on again.
    m_pSwPhono->valueSignal.connect([this](int) { setSensitivity(false); });
    m_pSwLine->valueSignal.connect([this](int) { setSensitivity(true); });
}

orvo::symbol ChannelSetupPanel::getClassStatic()
{
    static const orvo::symbol sc_sId("ChannelSetupPanel");
    return sc_sId;
}

orvo::symbol ChannelSetupPanel::getClass() const
{
    return getClassStatic();
}

void ChannelSetupPanel::setSensitivity(bool line)
{
    // Set without notification, since a notification would call this method again.
    m_pSwPhono->setValue(line ? 0 : 1, false);
    m_pSwLine->setValue(line ? 1 : 0, false);
    if (m_fnSensitivity)
        m_fnSensitivity(line);
}

void ChannelSetupPanel::updateControls(const tSettings& settings, bool reportMode)
{
    if (settings.bDirectThruKnown)
        m_pSwDirectThru->setValue(settings.bDirectThru ? 1 : 0, false);
    if (settings.iMulticoreCable == -1) {
        m_pLabelConnection->setActive(false);
        m_pBarRowConnection->setActive(false);
    } else {
        m_pLabelConnection->setActive(true);
        m_pBarRowConnection->setActive(true);
        if (settings.bMulticoreKnown)
            m_pSwMulticoreCable->setValue(settings.iMulticoreCable == 1 ? 1 : 0, false);
    }
    if (!settings.bLineKnown)
        return; // nothing known to show, so nothing to report back
    // With Phono shown (1, 0) and Line read, the first call drops Phono to 0, and its signal
    // restores (1, 0) and reports Phono; the second raises Line, and its signal leaves (0, 1) and
    // reports Line. With Line shown and Phono read, the first signal already sets (1, 0), so the
    // second call changes nothing.
    m_pSwPhono->setValue(settings.bLine ? 0 : 1, reportMode);
    m_pSwLine->setValue(settings.bLine ? 1 : 0, reportMode);
}

void ChannelSetupPanel::lockControls(bool lock)
{
    for (Switcher* sw :
         {m_pSwDirectThru.get(), m_pSwMulticoreCable.get(), m_pSwPhono.get(), m_pSwLine.get()}) {
        sw->setAttribute("isLocked", lock ? "true" : "false");
        sw->setEnabled(!lock);
    }
}

void ChannelSetupPanel::clearSwitches()
{
    // Both mode switches end at 0, a state no click leaves, so the next mode read counts as a
    // change and is reported.
    for (Switcher* sw : {m_pSwDirectThru.get(), m_pSwMulticoreCable.get(), m_pSwPhono.get(), m_pSwLine.get()})
        sw->setValue(0, false);
}
