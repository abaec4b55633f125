// Style sheets: parse and transfer of a sheet shaped like the application's, an error-dense sheet
// (throughput must not fall with the error count), and style reads of a widget tree through the
// sheet manager, cold (rule caches empty) and warm. Baseline: a plain scan of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Vela/Pane.h>
#include <Vela/StyleSheet.h>
#include <Vela/StyleSheetManager.h>
#include <Vela/StyleSheetSource.h>
#include <Vela/Widget.h>

#include "RegionPoolScope.h"

namespace {

using namespace Orvo;

class NoResources : public Vela::StyleSheetSource {
public:
    std::unique_ptr<Vosk::Stream> openStyleSheet(const std::string&) override { return nullptr; }
    Vela::LazyPicture getImage(const std::string& url, const Mirra::PictureProperties&) override
    {
        return Vela::LazyPicture(url);
    }
    const Mirra::Font* getFont(const Mirra::Font::CreateData&) override { return nullptr; }
    Mirra::Font::CreateData getDefaultFontData() const override { return {}; }
};

const char* const s_classes[] = {"Bar", "Button", "Label", "Stack", "Switcher"};

// One block of rules as the application's sheet writes them: named widgets, classes, states,
// pictures with fixed borders, fonts, constants and comments. Block i differs by its names.
std::string appBlock(int i)
{
    std::string n = std::to_string(i);
    return "/* panel " + n +
           " */\n"
           "@define $accent" +
           n + " rgb(" + std::to_string(i % 256) +
           ", 120, 200);\n"
           "Bar#panel" +
           n +
           " { background-color: #202020; margin: 4; spacing: 2; outer-margin-top: 3; }\n"
           "Bar#panel" +
           n + " Button.channel" + n + " { image: url('button" + n +
           ".png'); animations: 4; fixed: 3;"
           " width: 64; height: 22; font-size: 11; font-style: bold; }\n"
           "Bar#panel" +
           n + " Button.channel" + n + ":over { foreground-color: $accent" + n +
           "; }\n"
           "Bar#panel" +
           n + " Button.channel" + n + ":down, Bar#panel" + n + " Button.channel" + n +
           ":selected { relative-left: 1; relative-top: 1; foreground-relative-top: 1; }\n"
           "Label.caption" +
           n +
           "[role=title] { font-name: url('Sans.ttf'); font-size: 13px; horizontal-alignment:"
           " left; vertical-alignment: center; }\n"
           "Switcher#sw" +
           n +
           "::Label { dye-mask: url('mask.png'); dye-color: rgba(255, 255, 255, 128);"
           " draw_foreground: true; }\n";
}

std::string repeatTo(std::size_t bytes, std::string (*block)(int))
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += block(i);
    return text;
}

// Every line broken, each in another way the recovery handles.
std::string brokenBlock(int i)
{
    std::string n = std::to_string(i);
    return "A" + n +
           " { x: #zz; y: 2 }\n"
           "B" +
           n +
           ":( { x: 1 }\n"
           "C" +
           n +
           "[a = b] { x: 1 }\n"
           "} stray " +
           n +
           "\n"
           "D" +
           n +
           " { x: 5em; }\n"
           "@define $c" +
           n +
           ";\n"
           "E" +
           n + " { x 1; y: url(z) }\n";
}

void parseTransfer(benchmark::State& state, std::string (*block)(int))
{
    const std::string text = repeatTo(static_cast<std::size_t>(state.range(0)), block);
    NoResources source;
    for (auto _ : state) {
        Vela::StyleSheet sheet(source);
        sheet.createDirect(text);
        benchmark::DoNotOptimize(sheet.getRules().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_StyleSheetScanBaseline(benchmark::State& state)
{
    const std::string text = repeatTo(static_cast<std::size_t>(state.range(0)), appBlock);
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char* p = text.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p))); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_StyleSheetParseTransfer(benchmark::State& state)
{
    parseTransfer(state, appBlock);
}

void BM_StyleSheetParseErrorDense(benchmark::State& state)
{
    parseTransfer(state, brokenBlock);
}

BENCHMARK(BM_StyleSheetScanBaseline)->Arg(20 << 10)->Arg(1 << 20);
BENCHMARK(BM_StyleSheetParseTransfer)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleSheetParseErrorDense)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

class BenchWidget : public Vela::Widget {
public:
    explicit BenchWidget(const char* className) : m_class(std::string(className)) {}
    orvo::symbol getClass() const override { return m_class; }

private:
    orvo::symbol m_class;
};

// 150 widgets: a root, 10 panels of 14 widgets each (a caption, a switcher with a label, 11
// buttons), styled by 300 rules addressing them by id, class, attribute and state.
struct StyledTree {
    StyledTree() : manager(source)
    {
        std::string text;
        for (int i = 0; text.size() < 200000 && count(text) < 300; ++i)
            text += appBlock(i) + "Button.b" + std::to_string(i) + " { width: " + std::to_string(i) + "; }\n";
        sheetText = text;
        manager.getDefaultSheet().createDirect(sheetText);
        root = std::make_shared<BenchWidget>("Bar");
        widgets.push_back(root.get());
        for (int p = 0; p < 10; ++p) {
            auto panel = add(*root, "Bar", "panel" + std::to_string(p));
            auto caption = add(*panel, "Label", "caption" + std::to_string(p));
            caption->setStyle(Vosk::CharSequence("caption" + std::to_string(p)));
            caption->setAttribute("role", "title");
            auto sw = add(*panel, "Switcher", "sw" + std::to_string(p));
            add(*sw, "Label", "swlabel" + std::to_string(p));
            for (int b = 0; b < 11; ++b) {
                auto button = add(*panel, "Button", "button" + std::to_string(p) + "-" + std::to_string(b));
                button->setStyle(Vosk::CharSequence("channel" + std::to_string(p)));
            }
        }
        pane.setRoot(root, "root");
    }
    ~StyledTree()
    {
        pane.setRoot(nullptr, "");
        root.reset();
    }

    static int count(const std::string& text)
    {
        int rules = 0;
        for (char c : text)
            rules += c == '}';
        return rules;
    }
    std::shared_ptr<BenchWidget> add(Vela::Widget& parent, const char* className, const std::string& name)
    {
        auto widget = std::make_shared<BenchWidget>(className);
        parent.insertChildWidget(widget, name);
        widgets.push_back(widget.get());
        return widget;
    }
    // What a widget re-reads when its style changes: size, margins, spacing, colours, picture.
    void readAll()
    {
        static const orvo::symbol names[] = {
            orvo::symbol(std::string("width")),
            orvo::symbol(std::string("height")),
            orvo::symbol(std::string("margin")),
            orvo::symbol(std::string("outer-margin-top")),
            orvo::symbol(std::string("spacing")),
            orvo::symbol(std::string("background-color")),
            orvo::symbol(std::string("foreground-color")),
            orvo::symbol(std::string("picture")),
            orvo::symbol(std::string("font")),
            orvo::symbol(std::string("picture-displacement")),
        };
        for (Vela::Widget* widget : widgets)
            for (orvo::symbol name : names)
                benchmark::DoNotOptimize(widget->findStyleProperty(name));
    }

    RegionPoolScope pool; // first, so that the pool outlives the widgets
    NoResources source;
    Vela::StyleSheetManager manager;
    std::string sheetText;
    Vela::Pane pane;
    std::shared_ptr<BenchWidget> root;
    std::vector<Vela::Widget*> widgets;
};

void BM_StyleReadTreeCold(benchmark::State& state)
{
    StyledTree tree;
    state.counters["widgets"] = static_cast<double>(tree.widgets.size());
    state.counters["rules"] = StyledTree::count(tree.sheetText);
    for (auto _ : state) {
        for (Vela::Widget* widget : tree.widgets)
            tree.manager.eraseFromPropertyCaches(*widget);
        tree.readAll();
    }
}

void BM_StyleReadTreeWarm(benchmark::State& state)
{
    StyledTree tree;
    tree.readAll();
    for (auto _ : state)
        tree.readAll();
}

void BM_GetStylePropertyWarm(benchmark::State& state)
{
    StyledTree tree;
    tree.readAll();
    Vela::Widget* button = tree.widgets.back();
    const orvo::symbol width(std::string("width"));
    for (auto _ : state)
        benchmark::DoNotOptimize(button->findStyleProperty(width));
}

BENCHMARK(BM_StyleReadTreeCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleReadTreeWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetStylePropertyWarm);

} // namespace
