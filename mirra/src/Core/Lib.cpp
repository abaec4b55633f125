/*
 * Starts the library's parts in a fixed order and stops them in the reverse one; s_bInitialized
 * turns true only when init has gone through.
 */
#include "Mirra/Lib.h"

#include <Mirra/AsyncEventTarget.h>
#include <Mirra/CursorManager.h>
#include <Mirra/InputState.h>
#include <Mirra/Menu.h>

#include "Cocoa/Keys.h"

namespace Orvo::Mirra {

bool Lib::s_bInitialized = false;

bool Lib::init()
{
    DETAIL::Keys::init();
    HMenu::s_bInit = true;
    if (!InputState::s_bInit)
        InputState::s_bInit = true;
    CursorManager::init();
    if (!AsyncEventTargetImpl::init(false)) {
        // Undoes the steps above, and so calls AsyncEventTargetImpl::deInit after a failed init
        // too.
        deInit();
        return false;
    }
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    AsyncEventTargetImpl::deInit();
    CursorManager::deInit();
    if (InputState::s_bInit)
        InputState::s_bInit = false;
    HMenu::s_bInit = false;
    DETAIL::Keys::deInit();
    s_bInitialized = false;
}

} // namespace Orvo::Mirra
