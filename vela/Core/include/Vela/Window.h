#pragma once
// Window: a framework window class (the template argument, a Mirra::WindowBase) joined with a
// widget pane. The widget tree is painted into an off-screen canvas that the window copies to the
// screen when the framework asks it to paint.
//
// Lifecycle: nothing is subscribed until the framework reports the window created; then the
// canvas takes the window's backing scale, the whole window is invalidated, the window subscribes
// to the master timer (one master period, ordering key -10), and pane and canvas take the content
// size and paint everything. Each master tick steps the widget timers, runs pending layout,
// invalidates the region that changed and paints it into the canvas; the next paint event copies
// the canvas to the screen. A resize or the window being shown repaints everything; a closed
// window ends its subscription. A window that is not on screen lays out at each resize but sizes
// and paints its canvas only once it is shown (or asked to paint): a size set and replaced before
// the window is seen costs neither a canvas nor a paint. Main thread only.
#include <Mirra/DeviceContext.h>
#include <Mirra/Event.h>
#include <Mirra/EventTimerManager.h>
#include <Mirra/WindowBase.h>
#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/WindowingPane.h>
#include <Vosk/Region.h>

namespace Orvo::Vela {

template <class FrameworkWindow> class Window : public FrameworkWindow, public WindowingPane {
public:
    Window() : m_pCanvas(new BackgroundDrawingCanvas()) {}
    ~Window() override
    {
        if (m_hTimer) {
            Mirra::EventTarget::killEventTimer(m_hTimer);
            m_hTimer = nullptr;
        }
        delete m_pCanvas;
        m_pCanvas = nullptr;
        textInputEnd();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Mirra::WindowBase* getWindow() override { return this; }

    [[gnu::hot]] bool onEvent(unsigned id, Mirra::EventData* data) override
    {
        if (id == Mirra::kEventWindowClosed) {
            if (m_hTimer) {
                Mirra::EventTarget::killEventTimer(m_hTimer);
                m_hTimer = nullptr;
            }
            const bool r = FrameworkWindow::onEvent(id, data);
            return WindowingPane::onEvent(id, data) || r;
        }
        const bool r = FrameworkWindow::onEvent(id, data);
        switch (id) {
        case Mirra::kEventWindowCreated:
            m_pCanvas->setBackingScaleFactor(this->getBackingScaleFactor());
            this->invalidate();
            m_hTimer = Mirra::EventTarget::setEventTimer(0, -10);
            resized();
            return true;
        case Mirra::kEventWindowSizeChanged:
            resized();
            return true;
        case Mirra::kEventWindowWillShow:
            redrawWholeWindow();
            return true;
        case Mirra::kEventWindowPaint:
            if (m_bCanvasStale)
                paintCanvas(Vosk::Region());
            if (!this->useOffscreenPictureInsteadOfPaintEvent())
                if (auto* paint = static_cast<Mirra::PaintEventData*>(data); paint && paint->context)
                    paint->context->updateFromPicture(*m_pCanvas->getPicture(), this->hasAlphaBlending());
            return true;
        case Mirra::kEventWindowWillResize:
        case Mirra::kEventWindowIdealSize:
            return r;
        case Mirra::kEventWindowScaleChanged:
            if (data)
                m_pCanvas->setBackingScaleFactor(static_cast<Mirra::ScaleEventData*>(data)->scale);
            return r;
        case Mirra::kEventTimer:
            executeTimers();
            Pane::update(m_invalidRegion);
            if (!m_invalidRegion.isEmpty()) {
                this->invalidateRegion(m_invalidRegion);
                performRedraw(false);
            }
            return true;
        default:
            return WindowingPane::onEvent(id, data) || r;
        }
    }

    // Runs pending layout, invalidates what changed and repaints the whole tree.
    void redrawWholeWindow()
    {
        layOut();
        performRedraw(true);
    }

    // Paints the collected region (an empty one: the whole tree) into the canvas.
    void performRedraw(bool force)
    {
        if (!paintCanvas(m_invalidRegion))
            return;
        m_invalidRegion.makeEmpty();
        if (this->useOffscreenPictureInsteadOfPaintEvent() && (this->isVisible() || force))
            this->updateOffscreenPicture(*m_pCanvas->getPicture());
    }

    const BackgroundDrawingCanvas& getCanvas() const { return *m_pCanvas; }
    Mirra::HEventTimer getTimer() const { return m_hTimer; }

protected:
    Mirra::HEventTimer m_hTimer = nullptr;
    BackgroundDrawingCanvas* m_pCanvas;
    Vosk::Region m_invalidRegion;

private:
    // Pane and canvas take the content size and everything is repainted; off screen, the pane is
    // only laid out.
    void resized()
    {
        Pane::setSize(FrameworkWindow::getSize(true));
        if (this->isVisible()) {
            m_pCanvas->onSize(Pane::getSize());
            redrawWholeWindow();
            return;
        }
        // Nothing shows the canvas before the window is shown, which repaints it whole: the canvas
        // takes the size when it is painted next. The layout still runs, for what reads the
        // widgets' geometry (the window's own size).
        layOut();
        m_bCanvasStale = true;
    }

    // Runs pending layout and invalidates, on the window, what changed.
    void layOut()
    {
        Pane::update(m_invalidRegion);
        if (!m_invalidRegion.isEmpty())
            this->invalidateRegion(m_invalidRegion);
        m_invalidRegion.makeEmpty();
    }

    // The canvas at the pane's size with `region` of the tree painted into it (an empty region: the
    // whole tree, which brings the canvas up to date); false, painting nothing, for an empty pane.
    bool paintCanvas(const Vosk::Region& region)
    {
        const Vosk::Point& size = Pane::getSize();
        if (size.x <= 0 || size.y <= 0)
            return false;
        m_pCanvas->onSize(size);
        if (region.isEmpty())
            m_bCanvasStale = false;
        Pane::paint(*m_pCanvas, region, Pane::PaintAll);
        return true;
    }

    bool m_bCanvasStale = false; // resized off screen since the canvas was last painted whole
};

} // namespace Orvo::Vela
