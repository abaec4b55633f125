// The shipped skin as the widget library reads it: DefaultStyles.txt from the test bundle's
// Resources/skin parses without an error, every picture and font it names is in the bundle, and
// the widget tree the control panel builds finds the sizes, pictures and frames it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <Mirra/Picture.h>
#include <Vela/StyleParser2.h>
#include <Vela/StyleSheetManager.h>
#include <Vela/StyleSheetSource.h>
#include <Vela/Widget.h>

#include "RunningApp.h"
#include "SkinSource.h"
#include "WidgetPath.h"

using Orvo::Vela::Property;
using Orvo::Vela::StyleParser2;
using Orvo::Vela::StyleSheetManager;
using Orvo::Vela::Widget;

namespace {

// Width and height of a PNG file, or (0, 0) when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path)
{
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

TEST(DefaultStylesTest, ParsesWithoutErrors)
{
    const std::string text = readFile(kSkin + "stylesheets/DefaultStyles.txt");
    ASSERT_FALSE(text.empty()) << "no DefaultStyles.txt in " << kSkin;
    StyleParser2 parser;
    ASSERT_TRUE(parser.processBuffer(text, "DefaultStyles.txt"));
    for (const auto& [file, messages] : parser.getErrors())
        for (const auto& [line, message] : messages)
            ADD_FAILURE() << file << ":" << line << " - " << message;
    EXPECT_GT(parser.getRules().size(), 40u);
}

// Every picture the sheet names is a PNG of the bundle whose height splits into its frames, and
// every font it names by file is in the skin's fonts; no font is named by family, which never
// loads.
TEST(DefaultStylesTest, NamedFilesAreInTheBundle)
{
    SkinSource source;
    StyleSheetManager manager(source);
    ASSERT_TRUE(manager.loadDefault("DefaultStyles.txt"));
    ASSERT_FALSE(source.m_collPictures.empty());
    for (const auto& [url, frameCounts] : source.m_collPictures) {
        const auto [width, height] = pngSize(kSkin + "pictures/" + url);
        EXPECT_GT(width, 0u) << url << " is missing or no PNG";
        for (uint32_t frames : frameCounts)
            EXPECT_EQ(height % std::max(frames, 1u), 0u)
                << url << " does not split into " << frames << " frames";
    }
    ASSERT_FALSE(source.m_collFonts.empty());
    for (const auto& font : source.m_collFonts) {
        EXPECT_EQ(font.flags & 0x08u, 0u) << "a font by family name: " << font.name;
        if (!font.name.empty()) {
            EXPECT_TRUE(std::ifstream(kSkin + "fonts/" + font.name).good())
                << font.name << " is not in skin/fonts";
        } else {
            EXPECT_EQ(font.resourceNumber, 1u);
        }
    }
}

// The control panel's own widget tree, as the application builds it on a connected Kessa, read
// with the style sheet its window loaded. Widgets are found by their ids, so a widget renamed in
// the panel or in the sheet alone fails here.
class SkinTreeTest : public cp_test::RunningApp {
protected:
    void SetUp() override
    {
        RunningApp::SetUp();
        plugKessa(2);
        ASSERT_TRUE(start());
        root = window()->controlPanel();
        labelTitle = &at("HeaderPanel/barTitleBackground/labelTitle");
        infoBar = &at(cp_test::kTab + "barInfo");
        for (const char* letter : {"A", "B", "C", "D"})
            panels.push_back(&at(cp_test::kTab + "barChannels/barChannelSettings" + letter));
        // As the about card is when shown over the window.
        at("AboutPanel").setAttribute("isSmall", "false");
    }
    // The widget at the path of child ids below the root panel, "/"-separated.
    Widget& at(const std::string& path)
    {
        Widget* w = widget(path);
        return w ? *w : *root;
    }
    const Property* find(const Widget& w, const char* name)
    {
        w.removeFromCache();
        return w.findStyleProperty(orvo::symbol(std::string(name)));
    }
    // The int a reader gets, or -1 when none is set.
    int intValue(const Widget& w, const char* name)
    {
        const Property* p = find(w, name);
        const int32_t* v = p ? p->get<Property::eInt>() : nullptr;
        return v ? *v : -1;
    }
    std::string picture(const Widget& w)
    {
        const Property* p = find(w, "picture");
        const auto* v = p ? p->get<Property::ePicture>() : nullptr;
        return v ? v->getName() : "";
    }
    // The picture the widget draws at scale 1, or null.
    const Orvo::Mirra::Picture* drawn(const Widget& w)
    {
        const Property* p = find(w, "picture");
        const auto* v = p ? p->get<Property::ePicture>() : nullptr;
        return v ? v->resolve(1.0f) : nullptr;
    }
    // The frames of the picture the widget draws; 0 without one.
    unsigned frames(const Widget& w)
    {
        const Orvo::Mirra::Picture* picture = drawn(w);
        return picture ? picture->getAnimationCount() : 0;
    }

    // The rows of a channel panel and their switches.
    static constexpr std::pair<const char*, const char*> kRows[] = {{"barRowInputRouting", "swDirectThru"},
                                                                    {"barRowPhono", "swPhono"},
                                                                    {"barRowLine", "swLine"},
                                                                    {"barRowConnection", "swMulticoreCable"}};

    Widget* root = nullptr;
    Widget* labelTitle = nullptr;
    Widget* infoBar = nullptr;
    std::vector<Widget*> panels;
};

// Labels do not size themselves: every label, button and row has a height, and a width unless
// the layout gives it one (the message label takes the info bar's remaining width; the tooltip
// sizes itself; the about overlay takes the root panel's size).
TEST_F(SkinTreeTest, EveryLabelButtonAndRowHasASize)
{
    const char* sized[] = {"HeaderPanel",
                           "HeaderPanel/barTitleBackground",
                           "HeaderPanel/barTitleBackground/btnAbout",
                           "HeaderPanel/barTitleBackground/labelTitle",
                           "MainPanel/ButtonPanel/btnChannelSetup",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnCurrent",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnStartup",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/btnLock",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/labelInfoIcon",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/btnSaveSettings",
                           "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/btnDiscardSettings",
                           "AboutPanel/AboutBar",
                           "AboutPanel/AboutBar/AboutLabelBar",
                           "AboutPanel/AboutBar/AboutCopyright",
                           "AboutPanel/AboutBar/AboutLabelBar/AboutVersionFirmware",
                           "AboutPanel/AboutBar/AboutLabelBar/AboutSerial"};
    for (const char* path : sized) {
        SCOPED_TRACE(path);
        EXPECT_GT(intValue(at(path), "height"), 0);
        if (std::string(path).rfind("HeaderPanel", 0) != 0 ||
            std::string(path).find("/btn") != std::string::npos ||
            std::string(path).find("/label") != std::string::npos) { // the header is as wide as the root
            EXPECT_GT(intValue(at(path), "width"), 0);
        }
    }
    // Bars whose height follows their content still need a width.
    for (const char* path : {"MainPanel/ButtonPanel", "MainPanel/TabPanel/TabStack/ChannelSetupTab",
                             "MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels"})
        EXPECT_GT(intValue(at(path), "width"), 0) << path;
    EXPECT_GT(intValue(at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/labelInfoMessage"), "height"),
              0);
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel->getId());
        EXPECT_GT(intValue(*panel, "width"), 0);
        for (const auto& child : panel->getChildren()) {
            EXPECT_GT(intValue(*child, "width"), 0) << child->getId();
            EXPECT_GT(intValue(*child, "height"), 0) << child->getId();
            for (const auto& item : child->getChildren()) {
                EXPECT_GT(intValue(*item, "width"), 0) << item->getId();
                EXPECT_GT(intValue(*item, "height"), 0) << item->getId();
            }
        }
    }
    // A row is as tall as its switch with its outer margins.
    Widget& row = at(cp_test::kTab + "barChannels/barChannelSettingsA/barRowInputRouting");
    Widget& sw = at(cp_test::channelPath('A', "swDirectThru"));
    EXPECT_EQ(intValue(row, "height"), intValue(sw, "height") + intValue(sw, "outer-margin-top") +
                                           intValue(sw, "outer-margin-bottom"));
}

// Switches have no text: frames of at least two values, spread over the range, show the value;
// the disabled and locked looks are frames of their own.
TEST_F(SkinTreeTest, SwitchesShowTheirValueByFrames)
{
    for (const auto& [row, name] : kRows) {
        SCOPED_TRACE(name);
        Widget& sw = at(cp_test::kTab + "barChannels/barChannelSettingsB/" + row + "/" + name);
        const std::string pic = picture(sw);
        ASSERT_FALSE(pic.empty());
        EXPECT_EQ(frames(sw), 6u);
        EXPECT_EQ(intValue(sw, "animations_for_range"), 2);
        EXPECT_EQ(intValue(sw, "animation-index"), 0);
        sw.setAttribute("isLocked", "false");
        EXPECT_EQ(intValue(sw, "animation-index"), 0);
        sw.setAttribute("isLocked", "true");
        EXPECT_EQ(intValue(sw, "animation-index"), 4);
        sw.setAttribute("isLocked", "false");
        sw.setEnabled(false);
        EXPECT_EQ(intValue(sw, "animation-index"), 4);
    }
}

TEST_F(SkinTreeTest, PicturesByNameAndAttribute)
{
    std::set<std::string> titles;
    for (Widget* panel : panels)
        titles.insert(picture(*cp_test::findWidget(panel, "labelChannelSetupTitle")));
    EXPECT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles.count(""), 0u);

    EXPECT_FALSE(picture(*labelTitle).empty());
    labelTitle->setAttribute("device", "OTHER");
    EXPECT_TRUE(picture(*labelTitle).empty());

    Widget& icon = at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/labelInfoIcon");
    std::set<std::string> icons;
    std::set<int> backgrounds;
    for (const char* word : {"ok", "error", "info"}) {
        icon.setAttribute("icon", word);
        infoBar->setAttribute("background", word);
        icons.insert(picture(icon));
        backgrounds.insert(intValue(*infoBar, "animation-index"));
    }
    EXPECT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons.count(""), 0u);
    EXPECT_EQ(backgrounds.size(), 3u);
    EXPECT_EQ(backgrounds.count(-1), 0);

    Widget& lock = at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/btnLock");
    EXPECT_FALSE(picture(lock).empty());
    lock.setSelected(false);
    const int unlocked = intValue(lock, "animation-index");
    lock.setSelected(true);
    EXPECT_NE(intValue(lock, "animation-index"), unlocked);

    EXPECT_FALSE(picture(at("AboutPanel")).empty());
    EXPECT_FALSE(picture(at("labelToolTip")).empty());
    // A picture's frame count comes from the rule that names it.
    const std::string current =
        picture(at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnCurrent"));
    const std::string startup =
        picture(at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnStartup"));
    EXPECT_NE(current, startup);
    EXPECT_EQ(frames(at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnCurrent")), 5u);
    EXPECT_EQ(frames(at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barButtons/btnStartup")), 5u);
}

// The panels' height follows the Multicore Cable rows; before the first revision read (here: no
// interface) there is no attribute, and the panels are as tall as without the rows.
TEST_F(SkinTreeTest, PanelHeightsByAttribute)
{
    Widget& panel = *panels[2];
    panel.setAttribute("height", "H0");
    const int h0 = intValue(panel, "height");
    panel.setAttribute("height", "H1");
    const int h1 = intValue(panel, "height");
    // The Multicore Cable group: a headline and a row.
    const std::string group = cp_test::kTab + "barChannels/barChannelSettingsC/";
    EXPECT_EQ(h1 - h0, intValue(at(group + "labelConnection"), "height") +
                           intValue(at(group + "barRowConnection"), "height"));

    stop();
    m_bus->unplug(m_kessaId);
    ASSERT_TRUE(start());
    Widget& unread = at(cp_test::kTab + "barChannels/barChannelSettingsC");
    EXPECT_EQ(unread.getAttributes().count(orvo::symbol(std::string("height"))), 0u);
    EXPECT_EQ(intValue(unread, "height"), h0);
}

// Two lines of the message label's font fit the info bar.
TEST_F(SkinTreeTest, InfoBarHoldsTwoLines)
{
    Widget& message = at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo/labelInfoMessage");
    // Without a "font" the label draws with the library's default font, 12 pixels.
    int size = 12;
    if (const Property* font = find(message, "font")) {
        const auto* request = font->get<Property::eFont>();
        ASSERT_NE(request, nullptr);
        size = SkinSource::fontRequest(*request).size;
    }
    EXPECT_GE(size, 11);
    EXPECT_GE(intValue(*infoBar, "height"), 2 * (size * 3 / 2) + 8);
}

// What the window-size formula leaves out must be zero; «ControlPanel» (the root's type) and
// «.ControlPanel» (the channel panels' class) each keep to their own widgets.
TEST_F(SkinTreeTest, RootAndChannelPanelsKeepApart)
{
    for (const char* path : {"", "MainPanel"})
        for (const char* margin : {"margin", "margin-left", "margin-right", "margin-top", "margin-bottom"})
            EXPECT_LE(intValue(path[0] ? at(path) : *root, margin), 0) << path << " " << margin;
    EXPECT_EQ(intValue(at("HeaderPanel"), "width"), -1);

    EXPECT_TRUE(picture(*root).empty());
    EXPECT_EQ(intValue(*root, "height"), -1);
    EXPECT_NE(find(*root, "background-color"), nullptr);
    EXPECT_EQ(find(*panels[0], "background-color"), nullptr);
    EXPECT_FALSE(picture(*panels[0]).empty());
}

// The sizes add up: the channel bar holds the four panels, the info bar spans the tab, a panel's
// children fit inside its margins and a row holds its switch and label.
TEST_F(SkinTreeTest, SizesAddUp)
{
    const std::string tabPath = "MainPanel/TabPanel/TabStack/ChannelSetupTab";
    const int tab = intValue(at(tabPath), "width");
    Widget& channels = at(tabPath + "/barChannels");
    EXPECT_EQ(intValue(channels, "width"), tab);
    EXPECT_EQ(intValue(at(tabPath + "/barButtons"), "width"), tab);
    EXPECT_EQ(intValue(channels, "margin-left") + 4 * intValue(*panels[0], "width") +
                  3 * intValue(channels, "spacing") + intValue(channels, "margin-right"),
              tab);
    EXPECT_EQ(intValue(*infoBar, "outer-margin-left") + intValue(*infoBar, "width") +
                  intValue(*infoBar, "outer-margin-right"),
              tab);

    Widget& panel = *panels[1];
    const int inner = intValue(panel, "width") - 2 * intValue(panel, "margin");
    int height = 2 * intValue(panel, "margin");
    panel.setAttribute("height", "H1");
    for (const auto& child : panel.getChildren()) {
        EXPECT_EQ(intValue(*child, "width"), inner) << child->getId();
        height += intValue(*child, "height") + std::max(0, intValue(*child, "outer-margin-bottom"));
        int row = 0;
        for (const auto& item : child->getChildren())
            row += std::max(0, intValue(*item, "outer-margin-left")) + intValue(*item, "width") +
                   std::max(0, intValue(*item, "outer-margin-right"));
        EXPECT_LE(row, inner) << child->getId();
    }
    EXPECT_EQ(intValue(panel, "height"), height);
}

// While the interface is away the channel bar is disabled: its labels, headlines and switches
// inside the panels take the disabled look.
TEST_F(SkinTreeTest, DisabledChannelsLookDisabled)
{
    const std::string panel = "MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels/barChannelSettingsA/";
    auto color = [&](const std::string& path) {
        const Property* p = find(at(path), "foreground-color");
        const uint32_t* v = p ? p->get<Property::eUnsigned>() : nullptr;
        return v ? *v : 0u;
    };
    const uint32_t label = color(panel + "barRowPhono/labelPhono"),
                   headline = color(panel + "labelInputSens");
    at("MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels").setEnabled(false);
    window()->forceAlign(); // the layout pass hands the state down
    EXPECT_NE(color(panel + "barRowPhono/labelPhono"), label);
    EXPECT_NE(color(panel + "labelInputSens"), headline);
    EXPECT_EQ(color(panel + "barRowPhono/labelPhono"), color(panel + "labelInputSens"));
    EXPECT_EQ(intValue(at(panel + "barRowPhono/swPhono"), "animation-index"), 4);
}

// The contrast ratio of two colours (0xAARRGGBB, opaque) from their relative luminance.
double contrast(uint32_t a, uint32_t b)
{
    auto luminance = [](uint32_t c) {
        auto channel = [](uint32_t v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) +
               0.0722 * channel(c & 0xFF);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text reads at least 4.5:1 against what it is painted on, an unselected choice's ring and a
// switch's outline (the sheet's $outline, which the pictures are drawn with) at least 3:1.
TEST_F(SkinTreeTest, TextAndOutlinesStandOutFromTheirBackground)
{
    std::map<std::string, uint32_t> palette;
    std::istringstream sheet(readFile(kSkin + "stylesheets/DefaultStyles.txt"));
    for (std::string line; std::getline(sheet, line);) {
        char name[64] = {};
        unsigned rgb = 0;
        if (std::sscanf(line.c_str(), "@define $%63s #%6x;", name, &rgb) == 2)
            palette[name] = 0xFF000000u | rgb;
    }
    ASSERT_TRUE(palette.count("panel") && palette.count("window") && palette.count("outline"));
    auto color = [&](const std::string& path) {
        const Property* p = find(at(path), "foreground-color");
        const uint32_t* v = p ? p->get<Property::eUnsigned>() : nullptr;
        return v ? *v | 0xFF000000u : 0u;
    };
    const std::string panel = "MainPanel/TabPanel/TabStack/ChannelSetupTab/barChannels/barChannelSettingsA/";
    struct Case {
        std::string what;
        uint32_t ink;
        const char* background;
        double least;
    } cases[] = {
        {"a channel's label", color(panel + "barRowPhono/labelPhono"), "panel", 4.5},
        {"a channel's headline", color(panel + "labelInputSens"), "panel", 4.5},
        {"the channel tab's text", color("MainPanel/ButtonPanel/btnChannelSetup"), "window", 4.5},
        {"the version", color("AboutPanel/AboutBar/AboutLabelBar/AboutVersionFirmware"), "panel", 4.5},
        {"the serial number", color("AboutPanel/AboutBar/AboutLabelBar/AboutSerial"), "panel", 4.5},
        {"the copyright", color("AboutPanel/AboutBar/AboutCopyright"), "panel", 4.5},
        {"secondary text, the channels' input captions", palette["textSecondary"], "panel", 4.5},
        {"the tooltip", color("labelToolTip"), "face", 4.5},
        {"an outline or unselected ring", palette["outline"], "panel", 3.0},
    };
    for (const Case& c : cases)
        EXPECT_GE(contrast(c.ink, palette[c.background]), c.least) << c.what << " on $" << c.background;
}

// SAVE and CANCEL side by side: one height, centred in the info bar, each as tall as the frames
// of its picture (which stretches only sideways).
TEST_F(SkinTreeTest, SaveAndCancelShareHeightAndCentreLine)
{
    const std::string bar = "MainPanel/TabPanel/TabStack/ChannelSetupTab/barInfo";
    const int height = intValue(at(bar), "height");
    for (const char* button : {"btnSaveSettings", "btnDiscardSettings"}) {
        SCOPED_TRACE(button);
        const Widget& w = at(bar + "/" + button);
        EXPECT_EQ(intValue(w, "height"), intValue(at(bar + "/btnSaveSettings"), "height"));
        EXPECT_EQ(2 * std::max(0, intValue(w, "outer-margin-top")) + intValue(w, "height"), height);
        const Orvo::Mirra::Picture* pic = drawn(w);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->getAnimationHeight(), intValue(w, "height")) << picture(w);
    }
}

} // namespace
