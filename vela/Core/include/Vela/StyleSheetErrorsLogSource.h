#pragma once
// StyleSheetErrorsLogSource: where the widget library's error lines go (style-sheet errors among
// them). Every installed sink receives each line; with no sink installed a line goes nowhere.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace Orvo::Vela {

class StyleSheetErrorsLogSource {
public:
    using tSink = std::function<void(const std::string& line)>;

    // Hands the line to every sink, in the order they were installed.
    static void log(const std::string& line);

    static std::vector<tSink> m_logSinks;
};

} // namespace Orvo::Vela
