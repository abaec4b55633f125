#pragma once
// Controller: what the controller module offers this program: the controller id text that matches
// any controller. Made by static initialisation, with the colour tables of ColorDB.h.
#include <string>

namespace Orvo::Dax2 {

class Controller {
public:
    static const std::string controllerIDDontCare; // "Don't care"
};

} // namespace Orvo::Dax2
