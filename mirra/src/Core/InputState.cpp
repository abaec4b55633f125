#include "Mirra/InputState.h"

namespace Orvo::Mirra {

namespace {
bool g_bModalKeyInput = false;
} // namespace

bool InputState::getModalKeyInput()
{
    return g_bModalKeyInput;
}

void InputState::setModalKeyInput(bool modal)
{
    g_bModalKeyInput = modal;
}

} // namespace Orvo::Mirra
