#pragma once
// ChannelSetupPanel: the settings of one input channel as a column of headlines and rows: the
// channel title, "Input Routing" with the Direct Thru checkbox, "Input Sens" with the Phono and
// Line switches (a radio pair) and "Connection" with the Multicore Cable checkbox, a group that
// takes part only while the interface supports it. Clicks are reported through the three
// callbacks the owner binds; the panel sends nothing to the interface itself. The owner shows
// read-back values with updateControls and locks the switches with lockControls. Main thread only.
#include <Vela/Bar.h>
#include <Vela/Label.h>
#include <Vela/Switcher.h>

#include <functional>
#include <memory>

class ChannelSetupPanel : public Orvo::Vela::Bar {
public:
    // One channel's settings as read from the interface. A field whose read failed is marked
    // unknown and leaves the panel's switch as it is (and so sends nothing back).
    struct tSettings {
        bool bLine = false;       // input mode Line (false: Phono)
        bool bDirectThru = false; // Direct Thru on
        int iMulticoreCable = -1; // 1 on, 0 off, -1 not supported (revision below 2)
        bool bLineKnown = true;   // the input-mode read succeeded
        bool bDirectThruKnown = true;
        bool bMulticoreKnown = true; // the Multicore Cable read succeeded (when supported)
    };

    ChannelSetupPanel();
    // Builds the headlines, rows and switches; call after inserting the panel into its parent.
    void build();

    static orvo::symbol getClassStatic();
    orvo::symbol getClass() const override;

    // Shows `settings`. The input-mode switches notify when the shown mode changes, so the mode
    // just read is reported back through the sensitivity callback (once, or Phono then Line when
    // Phono was shown and Line is read); Direct Thru and Multicore Cable are set silently. With
    // `reportMode` false the mode is set silently too.
    void updateControls(const tSettings& settings, bool reportMode = true);
    // Sets "isLocked" on the four switches and disables them while locked.
    void lockControls(bool lock);
    // Sets the four switches to 0 without notification.
    void clearSwitches();

    // Called with the new Direct Thru state, the new Multicore Cable state and the chosen input mode
    // (true: Line).
    std::function<void(bool)> m_fnDirectThru, m_fnMulticoreCable, m_fnSensitivity;

    Orvo::Vela::Switcher& directThru() const { return *m_pSwDirectThru; }
    Orvo::Vela::Switcher& phono() const { return *m_pSwPhono; }
    Orvo::Vela::Switcher& line() const { return *m_pSwLine; }
    Orvo::Vela::Switcher& multicoreCable() const { return *m_pSwMulticoreCable; }

private:
    void setSensitivity(bool line);

    std::shared_ptr<Orvo::Vela::Label> m_pLabelTitle;
    std::shared_ptr<Orvo::Vela::Switcher> m_pSwDirectThru;
    std::shared_ptr<Orvo::Vela::Label> m_pLabelConnection;
    std::shared_ptr<Orvo::Vela::Bar> m_pBarRowConnection;
    std::shared_ptr<Orvo::Vela::Switcher> m_pSwMulticoreCable;
    std::shared_ptr<Orvo::Vela::Switcher> m_pSwPhono;
    std::shared_ptr<Orvo::Vela::Switcher> m_pSwLine;
};
