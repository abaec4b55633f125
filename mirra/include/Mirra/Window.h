#pragma once
// Window: a framework window as the widget library knows it (WindowBase.h has the contract).
#include <Mirra/WindowBase.h>

namespace Orvo::Mirra {

class Window : public WindowBase {
public:
    using WindowBase::WindowBase;
};

} // namespace Orvo::Mirra
