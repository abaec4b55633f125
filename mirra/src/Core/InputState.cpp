/*
 * Keeps two process-wide flags, both false at start; the modal one is reached only through its
 * accessors.
 */
#include "Mirra/InputState.h"

namespace Orvo::Mirra {

bool InputState::s_bInit = false;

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
