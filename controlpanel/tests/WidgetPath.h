#pragma once
// Finds a widget by the "/"-separated ids of its ancestors below `root`, as the control panel
// names its widgets ("barChannels/barChannelSettingsB/swDirectThru"); null when a step is missing.
#include <Vela/Widget.h>

#include <map>
#include <sstream>
#include <string>

namespace cp_test {

inline Orvo::Vela::Widget* findWidget(Orvo::Vela::Widget* root, const std::string& path)
{
    Orvo::Vela::Widget* w = root;
    std::stringstream parts(path);
    for (std::string part; w && std::getline(parts, part, '/');) {
        Orvo::Vela::Widget* next = nullptr;
        for (const auto& child : w->getChildren())
            if (child->getId() == part)
                next = child.get();
        w = next;
    }
    return w;
}

// The paths of the channel setup tab, its info bar and the about card's labels below the root panel.
inline const std::string kTab = "MainPanel/TabPanel/TabStack/ChannelSetupTab/";
inline const std::string kInfo = kTab + "barInfo/";
inline const std::string kAbout = "AboutPanel/AboutBar/AboutLabelBar/";

// The path of a control of channel `letter` ('A' to 'D') below the root panel: its switches
// ("swDirectThru", "swPhono", "swLine", "swMulticoreCable") and Phono's label ("labelPhono").
inline std::string channelPath(char letter, const std::string& control)
{
    static const std::map<std::string, std::string> rows = {{"swDirectThru", "barRowInputRouting"},
                                                            {"swPhono", "barRowPhono"},
                                                            {"swLine", "barRowLine"},
                                                            {"swMulticoreCable", "barRowConnection"},
                                                            {"labelPhono", "barRowPhono"}};
    return kTab + "barChannels/barChannelSettings" + letter + "/" + rows.at(control) + "/" + control;
}

} // namespace cp_test
