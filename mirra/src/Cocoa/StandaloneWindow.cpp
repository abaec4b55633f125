/*
 * Creates and destroys the Cocoa implementation behind a standalone window, keeps the application
 * link informed when one is installed, and gives out a window's Cocoa view.
 */
#include "Mirra/StandaloneWindow.h"

#include "Cocoa/CocoaView.h"
#include "Cocoa/CocoaWindowImpl.h"
#include "Windowing/WindowAppLink.h"

namespace Orvo::Mirra {

StandaloneWindow::~StandaloneWindow()
{
    if (DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink())
        app->removeWindow(*this);
    DETAIL::WindowImpl* impl = m_pImpl;
    // Cleared before the delete, so code reached from the implementation's destructor finds no
    // half-destroyed object here.
    m_pImpl = nullptr;
    delete impl;
}

void StandaloneWindow::create(const Window::CreateData& data)
{
    auto* impl = new COCOA::StandaloneWindowImpl(*this);
    // Set before the Cocoa window is made, so calls back into this window during creation already
    // find their implementation.
    m_pImpl = impl;
    impl->createWindowAndAttach(data, COCOA::WindowImplBase::kWindow);
    if (DETAIL::WindowAppLink* app = DETAIL::getWindowAppLink()) {
        app->addWindow(*this);
        app->setMainWindow(this);
    }
}

NSView* WindowBase::getNSView() const
{
    if (!m_pImpl || !m_pImpl->isCocoa())
        return nullptr;
    return static_cast<COCOA::WindowImplBase*>(m_pImpl)->getView();
}

} // namespace Orvo::Mirra
