/*
 * Decides what the tooltip says and where it goes, leaving the moment of showing to whoever polls
 * m_bPending and m_uTickCount. A request wraps the text to the label's width, computes a position
 * near the widget and only then sets the pending mark. A GUI event or a reset cancels that mark
 * and hides a label already on screen. The label is supplied from outside, and without it requests
 * are ignored.
 */
#include "HelpManager.h"

#include <Vela/Widget.h>
#include <Vosk/Rect.h>

#include <algorithm>

HelpManager::HelpManager()
{
    // The numbers 10 to 15 are the values of eHelpId, so the two must change together. Ids 6 to 8
    // have no entry, while 16 to 18 have an empty text.
    m_collHelpTexts = {
        {1, "Sample Rate: Sets the sampling rate affecting all audio applications."},
        {2, "Process Buffer: Selects the ASIO buffer size in samples."},
        {3, "USB Buffer: Selects the computer's internal USB buffer size in ms. This setting also affects "
            "WDM or "
            "WASAPI streaming."},
        {4, "Processing State: Indicates the current streaming status of the interface."},
        {5, "Output Latency: Displays the output latency of audio applications in milliseconds."},
        {9,
         "Info panel: Displays information in regards to the interface connection status, channel setup and "
         "potential performance problems."},
        {10, "Current Configuration: Sets the current (temporary) configuration of the interface."},
        {11,
         "Startup Configuration: Sets the startup configuration of the interface used when no computer is "
         "connected."},
        {12,
         "Direct Thru: Hardwires input signal of this channel directly to the corresponding output and mutes "
         "the software output on this channel."},
        {13, "Multicore Cable Connection: Check this option, if you have connected your turntable to the "
             "mixer and "
             "this channel of the audio interface using Orvo's Multicore cable."},
        {14, "Phono Input Sensitivity: Select this option if a turntable is connected to this channel."},
        {15, "Line Input sensitivity: Select this option if a CD player is connected to this channel."},
        {16, ""},
        {17, ""},
        {18, ""},
        {19,
         "USB I/O Errors: Counts errors, which occurred on the windows USB sub system level. Main reason for "
         "these errors is system overload."},
        {20,
         "ASIO Buffer Underruns: Counter is increased when the system was not able to process the audio "
         "buffer "
         "early enough.\nMain reason for these errors is high CPU load in the ASIO application or too many "
         "ongoing background tasks."},
        {21, "Reset: Resets the error counters for USB I/O and ASIO buffer underruns."},
        {22, "Number of Clients: Displays the number of driver clients connected to the interface."},
        {23, "USB Data errors: Counts errors, which occurred on the USB connection. Inferior or long cables "
             "as well "
             "as irradiation can be the source of connection errors on the USB bus."},
        {24, "Reset: Resets the error counter for USB connection errors."},
        {25, "Current Latency: Shows the maximum DPC latency detected in the last measuring cycle."},
        {26,
         "Maximum Latency: Shows highest DPC latency detected since the last reset respectively performance "
         "test start."},
        {27, "Reset: Resets all measured values."},
        {28,
         "Start / Stop: Starts and stops the system performance test. Note the performance test should only "
         "run temporarily as it affects the performance of your system."},
        {29,
         "Latency Graph: Shows the latency progression over time. Each bar represents the maximum latency "
         "measured in the corresponding second."},
        {30, "Driver Version: Indicates the currently installed driver version."},
        {31, "Firmware Version: Indicates the currently installed device firmware version."},
        {32,
         "Troubleshooting Guide: Opens a PDF providing further information on how to setup and optimize the "
         "settings of the sound card."},
    };
}

void HelpManager::onGUIEvent(eGUIEvent)
{
    // The kind of event does not matter: each one reported here cancels the tooltip.
    resetContextHelpAction();
}

namespace {

// The text with line breaks in place of the spaces where a line would grow wider than the
// label's maximum width (none: the text as it is). A word wider than the width keeps a line of
// its own; breaks already in the text stay.
std::string wrapped(const Orvo::Vela::Label& label, const std::string& text)
{
    const int width = label.getMaxSize().x;
    if (width <= 0 || label.getWidthForText(text) <= width)
        return text;
    std::string out, line;
    size_t at = 0;
    // The bound includes text.size(), so a text ending in a separator gets one last pass with an
    // empty word; substr allows that position. With 10 units a character and a width of 70, "one
    // two three" keeps "one two" (70) on the first line, and "three" would make it 130, so it
    // starts the second.
    while (at <= text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        // The check for an empty line lets an overlong first word through; without it a blank line
        // would be put before that word.
        if (!line.empty() && label.getWidthForText(longer) > width) {
            out += line + "\n";
            line = word;
        } else {
            line = longer;
        }
        // A break in the text ends the line whatever its width, and two in a row keep their blank
        // line because the word between them is empty.
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        at = end + 1;
    }
    return out + line;
}

} // namespace

void HelpManager::performContextHelpAction(const Orvo::Vela::Widget* widget, const std::string& text)
{
    if (!m_bShowToolTips || !m_pToolTip || !widget)
        return;
    // Repeated reports for the same widget leave the tick count alone; restarting it each time
    // could put off the tooltip for as long as reports keep coming. Another widget takes the
    // tooltip over at once.
    if (m_bPending) {
        if (widget == m_pLastWidget)
            return;
        m_bPending = false;
    }
    // Kept for comparing addresses only; this class does not dereference it later.
    m_pLastWidget = widget;
    m_pToolTip->setText(wrapped(*m_pToolTip, text));

    const Orvo::Vosk::Point corner = widget->getTranslatedLocalToWindow(Orvo::Vosk::Point{0, 0});
    const Orvo::Vosk::Rect area = widget->getRect();
    const Orvo::Vosk::Rect label = m_pToolTip->getRect();
    const auto& margin = m_pToolTip->getOuterMargin();
    // Starts three quarters along the widget and above it. A widget at (100, 200) sized 80 by 20,
    // with a label of 120 by 30 and margins of 5, gives x = 100 + 60 + 5 = 165 and y = 200 - 30 -
    // 5 = 165.
    int x = corner.x + (3 * area.width()) / 4 + margin.left;
    int y = corner.y - label.height() - margin.bottom;
    // With too little room above, the label goes below the widget: at a corner y of 20, the first
    // result of -15 becomes 20 + 20 + 5 = 45.
    if (y - label.height() < margin.top)
        y = corner.y + area.height() + margin.bottom;
    // Moves the label left until its margin fits the right limit: with a limit of 250, 165 + 5 +
    // 120 = 290 is too far, so x becomes 250 - 120 - 5 = 125.
    if (m_ptWindowSize.x > 0 && x + margin.right + label.width() > m_ptWindowSize.x)
        x = m_ptWindowSize.x - label.width() - margin.right;
    m_pToolTip->setPos(Orvo::Vosk::Point{x, y});
    m_bPending = true;
    m_uTickCount = 0;
}

void HelpManager::resetContextHelpAction()
{
    // Cleared even when the label is not visible, which cancels a tooltip still waiting for its
    // delay.
    m_bPending = false;
    if (m_pToolTip && m_pToolTip->isVisible()) {
        m_pToolTip->setEnabled(false);
        m_pToolTip->setVisible(false);
    }
    // Forgetting the widget also avoids keeping a pointer to one that may since have been
    // destroyed.
    m_pLastWidget = nullptr;
}
