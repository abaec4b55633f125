#pragma once
// InfoBar: the message strip at the bottom of the channel setup tab. It shows one message (a kind
// and an id): the kind chooses the words of the "background" attribute on the bar and the "icon"
// attribute on "labelInfoIcon" for the style sheet, and which children take part (icon, lock
// button, "SAVE" and "CANCEL"); the id chooses the text. The lock, "SAVE" and "CANCEL" buttons run
// the callbacks the owner binds. The bar decides nothing itself. Main thread only.
#include <Vela/Bar.h>
#include <Vela/Button.h>
#include <Vela/Label.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

enum eMessageKind : int32_t {
    MsgKindOk = 0,       // "ok": icon shown, no buttons
    MsgKindError = 1,    // "error": icon shown, no buttons
    MsgKindInfo = 2,     // "info": neither icon nor buttons
    MsgKindLocked = 3,   // "info": the lock button
    MsgKindUnlocked = 4, // "error": the lock button, "SAVE" and "CANCEL"
};

class InfoBar : public Orvo::Vela::Bar {
public:
    enum eMessageID : uint32_t {
        MsgInterfaceConnected = 0,
        MsgInterfaceNotFound = 1,
        MsgSyncEstablished = 2,
        MsgSyncFailed = 3,
        MsgCurrentPageHint = 4,
        MsgClickLock = 5,
        MsgConfirmStartup = 6,
        MsgDropoutsIncreaseBuffer = 7,
        MsgDropoutsUnsuitable = 8,
        MsgProcessBufferAdapted = 9,
        MsgUsbConnectionError = 10,
        MsgNoCriticalProblems = 11,
        MsgPerformanceIncreaseBuffer = 12,
        MsgPerformanceUnsuitable = 13,
        MsgNoStreaming = 14,
        // Failures the panel reports instead of passing them over.
        MsgAccessRefused = 20, // the interface is plugged in, but this user may not open it
        MsgSaveFailed = 21,    // storing the start-up settings in flash failed
        MsgChangeFailed = 22,  // a change (on either page) did not reach the interface
    };

    struct tMessage {
        eMessageKind kind = MsgKindError;
        eMessageID id = MsgInterfaceNotFound;
        friend bool operator==(const tMessage& a, const tMessage& b)
        {
            return a.kind == b.kind && a.id == b.id;
        }
    };

    // The texts by id, made during static initialisation; line breaks are '\n'.
    static const std::map<uint32_t, std::string> s_collMessages;

    InfoBar();
    // Builds the five children; call after inserting the bar into its parent.
    void build();

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // Takes the message; shown at the next update(). The previous message is kept.
    void setMessage(tMessage msg);
    // Shows the message: attributes, children taking part, text. An id without a text keeps the
    // label's text.
    void update();
    const tMessage& getMessage() const { return m_message; }

    void onTimer() override;

    Orvo::Vela::Button& lockButton() const { return *m_pBtnLock; }

    // The lock, "SAVE" and "CANCEL" buttons: each runs its callback; nothing while it is empty.
    void onBtnLock();
    void onBtnSave();
    void onBtnCancel();
    std::function<void()> m_fnLock, m_fnSave, m_fnCancel;

private:
    std::shared_ptr<Orvo::Vela::Button> m_pBtnLock, m_pBtnSave, m_pBtnCancel;
    std::shared_ptr<Orvo::Vela::Label> m_pIcon, m_pText;
    tMessage m_message;
    tMessage m_previousMessage;
    uint32_t m_uTempTicks = 0; // length of a temporary message in widget-timer ticks; 0: none
    uint32_t m_uTempCount = 0;
};
