/*
 * Sets up libjpeg's error handling so that a fatal error jumps to m_jumpBuffer, which must be set
 * beforehand.
 */
#include <Mirra/JPGErrorManager.h>

namespace Orvo::Mirra {

jpeg_error_mgr* JPGErrorManager::init()
{
    jpeg_std_error(&m_manager);
    m_manager.error_exit = errorExitHandler;
    return &m_manager;
}

void JPGErrorManager::errorExitHandler(j_common_ptr info)
{
    // The cast from info->err relies on m_manager lying at the very start of the object.
    std::longjmp(reinterpret_cast<JPGErrorManager*>(info->err)->m_jumpBuffer, 1);
}

} // namespace Orvo::Mirra
