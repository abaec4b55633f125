// The paint path of a 640 x 480 window with 40 styled panels (fill, border, nine-part picture,
// dye mask and text), through the library's resource manager and a skin folder made for the run:
// a full repaint, the repaint after the pointer moves onto a panel, and a full repaint whose panels
// name a picture that does not exist (looked up again on every paint). BM_PaintClearWindow, the
// paint driver clearing the whole window with nothing to draw, is the baseline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <Mirra/ResourceFacade.h>
#include <Vela/BackgroundDrawingCanvas.h>
#include <Vela/Lib.h>
#include <Vela/ManagerContainer.h>
#include <Vela/PaintContext.h>
#include <Vela/Pane.h>
#include <Vela/PanelDrawer.h>
#include <Vela/StyleSheetManager.h>
#include <Vela/Widget.h>
#include <Vosk/Application.h>
#include <Vosk/Region.h>

namespace {

using Orvo::Vela::Pane;
using Orvo::Vela::Widget;
using Orvo::Vosk::Point;
using Orvo::Vosk::Region;

class StyledPanel : public Widget {
public:
    explicit StyledPanel(const char* className) : m_class(std::string(className)) {}
    orvo::symbol getClass() const override { return m_class; }
    void onPaint(Orvo::Vela::PaintContext& context) override
    {
        m_drawer.drawPanelItem(*this, context);
        m_drawer.drawTextItem(*this, "Direct Thru", context, Orvo::Vela::RotationNone);
    }

private:
    orvo::symbol m_class;
    Orvo::Vela::PanelDrawer m_drawer;
};

// An uncompressed true-colour TGA: a w x h picture whose outer `edge` pixels are one colour and
// whose centre is another.
std::string tga(int w, int h, int edge, uint32_t outer, uint32_t inner)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(w);
    bytes[14] = char(h);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool centre = x >= edge && x < w - edge && y >= edge && y < h - edge;
            const uint32_t c = centre ? inner : outer;
            for (int shift = 0; shift < 32; shift += 8)
                bytes += char((c >> shift) & 0xFF);
        }
    return bytes;
}

const char* const kSheet =
    "Panel { background-color: rgb(38, 40, 46); background-border-color: rgb(58, 61, 69);"
    " margin: 4; image: url('face.tga'); fixed: 4; dye-mask: url('mask.tga');"
    " dye-color: rgba(61, 214, 140, 96); foreground-color: rgb(232, 233, 236);"
    " font-name: url('Default.ttf'); font-size: 12; }\n"
    "Panel:over { background-color: rgb(61, 64, 72); }\n"
    "Missing { background-color: rgb(38, 40, 46); image: url('absent.tga'); fixed: 4; }\n";

// The widget library's default font, resource TTFd 1, which a program finds in its bundle's
// resource map: the benchmark runs from no bundle, so it lends the library the same file from the
// in-memory map for as long as it lives.
class DefaultFontResource {
public:
    DefaultFontResource()
    {
        static const std::vector<char> s_bytes = [] {
            std::ifstream in(ORVO_DEFAULT_FONT, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        using Orvo::Mirra::ResourceMap;
        std::unique_ptr<ResourceMap::tInnerMap>& fonts =
            Orvo::Mirra::g_theResourceMap.m_mapTypes[ResourceMap::typeKey("TTFd")];
        if (!fonts)
            fonts = std::make_unique<ResourceMap::tInnerMap>();
        (*fonts)[1] = ResourceMap::ResEntry{s_bytes.data(), s_bytes.size()};
    }
    ~DefaultFontResource() { Orvo::Mirra::ResourceFacade::clearResourceMap(); }
    DefaultFontResource(const DefaultFontResource&) = delete;
    DefaultFontResource& operator=(const DefaultFontResource&) = delete;
};

// The skin folder, the library and a pane of 40 panels of the class, painted once.
class PaintScene {
public:
    explicit PaintScene(const char* className)
    {
        char pattern[] = "/tmp/orvo-paint-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        const std::filesystem::path skin = m_folder / "OrvoPaintBench" / "skin";
        std::filesystem::create_directories(skin / "pictures");
        std::filesystem::create_directories(skin / "stylesheets");
        std::filesystem::create_directories(skin / "fonts");
        std::ofstream(skin / "pictures" / "face.tga", std::ios::binary)
            << tga(16, 16, 4, 0xFF33363D, 0xFF2C2E34);
        std::ofstream(skin / "pictures" / "mask.tga", std::ios::binary)
            << tga(16, 16, 4, 0x40000000, 0xFF000000);
        std::ofstream(skin / "stylesheets" / "Bench.txt") << kSheet;
        std::filesystem::copy_file(ORVO_DEFAULT_FONT, skin / "fonts" / "Default.ttf");
        setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
        Orvo::Vosk::Application::setName("OrvoPaintBench");
        Orvo::Vela::Lib::setSearchSkinDirectory(true);
        Orvo::Vela::Lib::init();
        Orvo::Vela::Lib::getManagerContainer()->getStyleSheetManager().loadDefault("Bench.txt");

        m_root = std::make_shared<StyledPanel>("Root");
        for (int i = 0; i < 40; ++i) {
            auto panel = std::make_shared<StyledPanel>(className);
            panel->setNoAlign(true);
            panel->setCanOver(true);
            m_root->insertChildWidget(panel, "panel" + std::to_string(i));
            panel->setSize(Point{150, 44});
            panel->setPos(Point{8 + (i % 4) * 158, 8 + (i / 4) * 47});
            m_panels.push_back(panel);
        }
        m_pane.setSize(Point{640, 480});
        m_pane.setRoot(m_root, "root");
        m_canvas.onSize(Point{640, 480});
        Region region;
        m_pane.update(region);
        paintAll();
    }
    ~PaintScene()
    {
        m_pane.setRoot(nullptr, "");
        m_panels.clear();
        m_root.reset();
        Orvo::Vela::Lib::deInit();
        std::filesystem::remove_all(m_folder);
    }

    void paintAll() { m_pane.paint(m_canvas, Region(), Pane::PaintAll); }
    // Moves the pointer's over state to the panel (or off every panel) and repaints what changed.
    void hover(int index)
    {
        m_pane.setOver(index < 0 ? nullptr : m_panels[std::size_t(index)]);
        Region region;
        m_pane.update(region);
        if (!region.isEmpty())
            m_pane.paint(m_canvas, region, Pane::PaintAll);
    }
    void clearAll()
    {
        const Region whole(Orvo::Vosk::Rect{0, 0, 640, 480});
        m_pane.paintRegion(Pane::PaintClear, whole, m_canvas);
    }

private:
    DefaultFontResource m_defaultFont; // before the library starts, after it ends
    std::filesystem::path m_folder;
    Pane m_pane;
    Orvo::Vela::BackgroundDrawingCanvas m_canvas;
    std::shared_ptr<StyledPanel> m_root;
    std::vector<std::shared_ptr<Widget>> m_panels;
};

void BM_PaintClearWindow(benchmark::State& state)
{
    PaintScene scene("Panel");
    for (auto _ : state)
        scene.clearAll();
}
BENCHMARK(BM_PaintClearWindow);

void BM_PaintFullRepaint40Panels(benchmark::State& state)
{
    PaintScene scene("Panel");
    for (auto _ : state)
        scene.paintAll();
}
BENCHMARK(BM_PaintFullRepaint40Panels)->Unit(benchmark::kMicrosecond);

void BM_PaintHoverRepaint(benchmark::State& state)
{
    PaintScene scene("Panel");
    int i = 0;
    for (auto _ : state) {
        // Onto a panel and off it again: two one-panel repaints per iteration.
        scene.hover(i);
        scene.hover(-1);
        i = (i + 1) % 40;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PaintHoverRepaint)->Unit(benchmark::kMicrosecond);

void BM_PaintFullRepaintMissingPicture(benchmark::State& state)
{
    PaintScene scene("Missing");
    for (auto _ : state)
        scene.paintAll();
}
BENCHMARK(BM_PaintFullRepaintMissingPicture)->Unit(benchmark::kMicrosecond);

} // namespace
