#pragma once
// Finds a widget by the "/"-separated ids of its ancestors below `root`, as the control panel
// names its widgets ("barChannels/barChannelSettingsB/swDirectThru"); null when a step is missing.
#include <Vela/Widget.h>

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

} // namespace cp_test
