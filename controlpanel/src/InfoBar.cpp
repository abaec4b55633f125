/*
 * Shows one message at a time in a strip of five children and passes clicks on its three buttons
 * to callbacks the owner binds. build() has to run before update() or lockButton(), because both
 * dereference children that exist only from then on. setMessage() just stores a kind and an id.
 * update() then turns the kind into style attributes and active children, and looks the id up in
 * the text table.
 */
#include "InfoBar.h"

using Orvo::Vela::Button;
using Orvo::Vela::Label;

// An id added to eMessageID needs an entry here as well: without one, update() finds nothing and
// leaves the former text on show, and at() throws. The ids have a gap from 15 to 19, so the key is
// not a position.
const std::map<uint32_t, std::string> InfoBar::s_collMessages = {
    {MsgInterfaceConnected, "Interface connected."},
    {MsgInterfaceNotFound, "No Kessa found. Please make sure that the interface is plugged in."},
    {MsgSyncEstablished, "Synchronization to external digital device established."},
    {MsgSyncFailed, "Synchronization to external digital device could not be established. Device switched "
                    "back to internal sync.\nPlease try again after making sure that the digital input is "
                    "connected and the external device is running."},
    {MsgCurrentPageHint,
     "Here you can change the Input Sensitivity and Direct Thru settings. Note that changes "
     "made on this tab will be lost\nafter restarting the device. Please use the Startup "
     "tab to set up the default startup configuration."},
    {MsgClickLock, "Click the lock to make changes."},
    {MsgConfirmStartup, "Confirm your new default startup configuration."},
    {MsgDropoutsIncreaseBuffer,
     "Audio dropouts have been detected. This computer can not process all audio in "
     "real time.\nTry increasing the USB Buffer Size to the next higher setting and "
     "check the Troubleshooting Guide."},
    {MsgDropoutsUnsuitable,
     "Audio dropouts have been detected. This computer can not process all audio in real "
     "time.\nThis computer is most likely not suitable for realtime Audio."},
    {MsgProcessBufferAdapted,
     "Process Buffer was adapted to meet the USB Buffer. Increase Process Buffer if you "
     "still encounter audio problems."},
    {MsgUsbConnectionError,
     "USB connection error detected. This could be caused by a defective or very long USB cable."},
    {MsgNoCriticalProblems, "No critical audio problems detected so far."},
    {MsgPerformanceIncreaseBuffer, "Audio performance problems detected. This is most likely caused by your "
                                   "computer configuration.\nTry increasing the USB Buffer Size to the next "
                                   "higher setting and check the Troubleshooting Guide."},
    {MsgPerformanceUnsuitable,
     "Audio performance problems detected. This is most likely caused by your computer "
     "configuration.\nThis computer is most likely not suitable for realtime Audio."},
    {MsgNoStreaming,
     "No streaming possible. Please try to disconnect and reconnect the device or reboot your "
     "computer."},
    {MsgAccessRefused, "The Kessa was found, but this user may not use it. See the terminal for the command "
                       "that gives access."},
    {MsgSaveFailed, "The startup configuration could not be stored in the interface. Please check the USB "
                    "connection and click SAVE again."},
    {MsgChangeFailed, "A change did not reach the interface. Please check the USB connection and make "
                      "the change again."},
};

InfoBar::InfoBar() = default;

void InfoBar::build()
{
    style(Orvo::Vela::kAlignLeft, nullptr);
    // Buttons start inactive, so none of them takes part before the first update() has picked
    // those that suit the message kind.
    auto makeButton = [this](const char* name, const char* text) {
        auto button = std::make_shared<Button>();
        insertChildWidget(button, name);
        button->style(text, nullptr);
        button->setActive(false);
        return button;
    };
    m_pBtnLock = makeButton("btnLock", "");
    m_pIcon = std::make_shared<Label>();
    insertChildWidget(m_pIcon, "labelInfoIcon");
    m_pIcon->style("", nullptr);
    m_pText = std::make_shared<Label>();
    insertChildWidget(m_pText, "labelInfoMessage");
    m_pText->style("", nullptr);
    m_pBtnSave = makeButton("btnSaveSettings", "SAVE");
    m_pBtnCancel = makeButton("btnDiscardSettings", "CANCEL");
    // The handlers read the callbacks at the time of the click, so the owner may bind or replace
    // them after build(). They capture a plain this, so the bar must outlive any click these
    // buttons can still deliver.
    m_pBtnLock->clickSignal.connect([this](const Button::tSignalData*) { onBtnLock(); });
    m_pBtnSave->clickSignal.connect([this](const Button::tSignalData*) { onBtnSave(); });
    m_pBtnCancel->clickSignal.connect([this](const Button::tSignalData*) { onBtnCancel(); });
    setFlex(2);
}

void InfoBar::onBtnLock()
{
    // Calling an empty std::function throws std::bad_function_call, so an unbound button must be
    // tested for first; the other two handlers do the same.
    if (m_fnLock)
        m_fnLock();
}

void InfoBar::onBtnSave()
{
    if (m_fnSave)
        m_fnSave();
}

void InfoBar::onBtnCancel()
{
    if (m_fnCancel)
        m_fnCancel();
}

orvo::symbol InfoBar::getClassStatic()
{
    // Made on the first call and then shared, so later calls return the same symbol.
    static const orvo::symbol sc_sId("InfoBar");
    return sc_sId;
}

orvo::symbol InfoBar::getClass() const
{
    return getClassStatic();
}

// getMessage() answers the new message at once, while the children still show the old one until
// update() runs.
void InfoBar::setMessage(tMessage msg)
{
    if (m_uTempTicks == 0)
        m_previousMessage = m_message;
    m_message = msg;
}

void InfoBar::update()
{
    // The comparisons below rest on the numeric order of eMessageKind, so renumbering it changes
    // which children appear. For example, MsgKindLocked (3) gives "info", no icon, an active lock
    // button, and inactive "SAVE" and "CANCEL".
    const int32_t kind = m_message.kind;
    const char* word = (kind == 2 || kind == 3) ? "info" : (kind == 1 || kind == 4) ? "error" : "ok";
    setAttribute("background", word);
    m_pIcon->setAttribute("icon", word);
    m_pIcon->setActive(kind < 2);
    m_pBtnLock->setActive(kind > 2);
    m_pBtnSave->setActive(kind == 4);
    m_pBtnCancel->setActive(kind == 4);
    const auto& texts = s_collMessages;
    // By this point the attributes and buttons already follow the new kind, so an unknown id
    // changes everything but the words.
    const auto it = texts.find(m_message.id);
    if (it != texts.end())
        m_pText->setText(it->second);
}

void InfoBar::onTimer()
{
    if (m_uTempTicks == 0)
        return;
    if (++m_uTempCount > m_uTempTicks) {
        m_message = m_previousMessage;
        m_uTempTicks = 0;
        update();
    }
    setTimer(1);
}
