// Painting a framework window: the paint event's picture copied through drawRect: and
// CGContextDrawImage into the back buffer, for the whole 640 by 480 content area and for a small
// dirty rectangle. The baseline is a plain copy of the same pixels, measured in the same run.
#include <AppKit/AppKit.h>
#include <Mirra/DeviceContext.h>
#include <Mirra/Picture.h>
#include <Mirra/StandaloneWindow.h>
#include <OrvoPlatform/BackendChoice.h>
#include <OrvoPlatform/DisplayBackend.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace Orvo::Mirra;

class PaintedWindow : public StandaloneWindow {
public:
    PaintedWindow()
    {
        picture.setSize(640, 480, false);
        std::fill(picture.getData(), picture.getData() + 640 * 480, 0xFF336699u);
    }
    bool onEvent(unsigned id, EventData* data) override
    {
        if (id != kEventWindowPaint)
            return MainWindow::onEvent(id, data);
        static_cast<PaintEventData*>(data)->context->updateFromPicture(picture, false);
        return true;
    }
    Picture picture;
};

// One shown 640 by 480 window on the headless display, made once.
PaintedWindow& window()
{
    static PaintedWindow* s_window = [] {
        void* pool = objc_autoreleasePoolPush();
        if (!orvo::platform::display::installedDisplayBackend())
            orvo::platform::display::installDisplayBackend(
                orvo::platform::display::makeBackend(orvo::platform::display::BackendChoice::Headless));
        auto* w = new PaintedWindow;
        Window::CreateData data;
        data.flags = Window::CreateData::kHasSize;
        data.style = 0x01;
        data.rect = Orvo::Vosk::Rect{0, 0, 640, 480};
        w->create(data);
        w->show(true);
        w->update();
        objc_autoreleasePoolPop(pool);
        return w;
    }();
    return *s_window;
}

void BM_PixelCopyBaseline(benchmark::State& state)
{
    std::vector<uint32_t> from(640 * 480, 0xFF336699u), to(640 * 480);
    for (auto _ : state) {
        std::copy(from.begin(), from.end(), to.begin());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PixelCopyBaseline);

void BM_WindowFullPaint(benchmark::State& state)
{
    PaintedWindow& w = window();
    for (auto _ : state) {
        void* pool = objc_autoreleasePoolPush();
        w.invalidate();
        w.update();
        objc_autoreleasePoolPop(pool);
    }
}
BENCHMARK(BM_WindowFullPaint);

void BM_WindowSmallDirtyRect(benchmark::State& state)
{
    PaintedWindow& w = window();
    for (auto _ : state) {
        void* pool = objc_autoreleasePoolPush();
        w.invalidateRect(Orvo::Vosk::Rect{300, 200, 332, 232});
        w.update();
        objc_autoreleasePoolPop(pool);
    }
}
BENCHMARK(BM_WindowSmallDirtyRect);

} // namespace
