#include "OrvoPlatform/HeadlessDisplay.h"

#include <cstdio>
#include <string>
#include <utility>

namespace orvo::platform::headless {

namespace {

const char* styleName(unsigned long style)
{
    switch (style) {
    case 0:
        return "warning";
    case 1:
        return "informational";
    case 2:
        return "critical";
    default:
        return "unknown style";
    }
}

// Index of the button that `answer` names, or alert.buttons.size() when it names none.
template <class Answer> size_t namedButton(const AlertModel& alert, const Answer& answer)
{
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        const AlertButtonModel& button = alert.buttons[i];
        if (answer.byTitle ? button.title == answer.title : button.tag == answer.tag)
            return i;
    }
    return alert.buttons.size();
}

void writeAlert(const AlertModel& alert, size_t pressed)
{
    std::string buttons;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        if (!buttons.empty())
            buttons += ' ';
        const std::string& title = alert.buttons[i].title;
        buttons += i == alert.defaultButton ? "[" + title + "]" : title;
    }
    std::fprintf(stderr, "*** Alert (%s): %s\n", styleName(alert.style), alert.messageText.c_str());
    if (!alert.informativeText.empty())
        std::fprintf(stderr, "*** %s\n", alert.informativeText.c_str());
    std::fprintf(stderr, "*** Buttons: %s -> %s\n", buttons.c_str(), alert.buttons[pressed].title.c_str());
    std::fflush(stderr);
}

} // namespace

HeadlessDisplay& HeadlessDisplay::shared()
{
    static HeadlessDisplay* display =
        new HeadlessDisplay; // immortal: alerts may come from static destructors
    return *display;
}

long HeadlessDisplay::runModalAlert(const AlertModel& alert)
{
    if (alert.buttons.empty())
        return 0;
    size_t pressed = alert.defaultButton < alert.buttons.size() ? alert.defaultButton : 0;
    if (!m_scriptedAnswers.empty()) {
        ScriptedAnswer answer = std::move(m_scriptedAnswers.front());
        m_scriptedAnswers.pop_front();
        size_t named = namedButton(alert, answer);
        if (named < alert.buttons.size()) {
            pressed = named;
        } else {
            if (answer.byTitle)
                std::fprintf(stderr, "*** Scripted answer \"%s\" names no button; default pressed\n",
                             answer.title.c_str());
            else
                std::fprintf(stderr, "*** Scripted answer %ld names no button; default pressed\n",
                             answer.tag);
        }
    }
    writeAlert(alert, pressed);
    long tag = alert.buttons[pressed].tag;
    m_shownAlerts.push_back(ShownAlert{alert, tag});
    return tag;
}

void HeadlessDisplay::answerNextAlertWithTag(long tag)
{
    m_scriptedAnswers.push_back(ScriptedAnswer{false, tag, {}});
}

void HeadlessDisplay::answerNextAlertWithTitle(std::string title)
{
    m_scriptedAnswers.push_back(ScriptedAnswer{true, 0, std::move(title)});
}

void HeadlessDisplay::reset()
{
    m_scriptedAnswers.clear();
    m_shownAlerts.clear();
    m_uModifierFlags = 0;
}

} // namespace orvo::platform::headless
