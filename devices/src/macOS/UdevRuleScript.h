#pragma once
// Where the script that installs the interface's udev rule is: the one the main bundle carries
// among its resources (an installed program's), else the source checkout's the build names.
#include <string>

namespace AudioClient::detail {

std::string udevRuleScriptPath();

} // namespace AudioClient::detail
