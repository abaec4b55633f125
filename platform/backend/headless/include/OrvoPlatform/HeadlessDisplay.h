#pragma once
// The display back-end of a program without a screen, driven by tests.
//
// A modal alert does not wait for anyone: it is answered at once with the oldest scripted answer
// (a button chosen by tag or by title), or with its default button when none is queued. Every
// alert is written to standard error, so that a failed assertion in a program without a display
// is still seen, and recorded for tests. The modifier keys are whatever a test set.
// Main thread only, as every display back-end.
#include <OrvoPlatform/DisplayBackend.h>

#include <deque>
#include <string>
#include <vector>

namespace orvo::platform::headless {

class HeadlessDisplay final : public DisplayBackend {
public:
    // An alert that was shown, with the tag it was answered with.
    struct ShownAlert {
        AlertModel alert;
        long answer = 0;
    };

    // The process-wide instance that the layer uses unless the program installs another back-end.
    static HeadlessDisplay& shared();

    long runModalAlert(const AlertModel& alert) override;
    unsigned long currentModifierFlags() const override { return m_uModifierFlags; }

    // --- Test API
    void setModifierFlags(unsigned long flags) { m_uModifierFlags = flags; }
    // Queue the answer of a coming alert: the button with this tag, or with this title. An answer
    // that names no button of its alert presses the default button and says so on standard error.
    void answerNextAlertWithTag(long tag);
    void answerNextAlertWithTitle(std::string title);
    const std::vector<ShownAlert>& shownAlerts() const { return m_shownAlerts; }
    // Forgets queued answers and shown alerts and releases every modifier key.
    void reset();

private:
    struct ScriptedAnswer {
        bool byTitle = false;
        long tag = 0;
        std::string title;
    };

    std::deque<ScriptedAnswer> m_scriptedAnswers;
    std::vector<ShownAlert> m_shownAlerts;
    unsigned long m_uModifierFlags = 0;
};

} // namespace orvo::platform::headless
