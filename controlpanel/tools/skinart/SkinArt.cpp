// skinart: draws the control panel's pictures from the palette of its style sheet, and writes its
// manual as a PDF.
//
//   skinart pictures <DefaultStyles.txt> <regular.ttf> <bold.ttf> <output folder>
//   skinart manual <text file> <output.pdf>
//
// The palette is read from the sheet's "@define $name #RRGGBB;" lines, so the sheet and the
// pictures never disagree. Every picture is drawn for 1:1 pixels: straight edges on the pixel
// grid, anti-aliased curves.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "ManualPdf.h"
#include "Raster.h"

using namespace skinart;

namespace {

std::map<std::string, uint32_t> s_collPalette;
std::string s_strOutput;
int s_iFailures = 0;

bool readPalette(const std::string& sheet)
{
    std::ifstream in(sheet);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::regex define(R"(@define\s+\$([A-Za-z_][A-Za-z0-9_-]*)\s+#([0-9A-Fa-f]{6})\s*;)");
    for (std::sregex_iterator it(all.begin(), all.end(), define), end; it != end; ++it)
        s_collPalette[(*it)[1]] = 0xFF000000u | static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16));
    return !s_collPalette.empty();
}

Color pal(const char* name, float opacity = 1.0f)
{
    auto found = s_collPalette.find(name);
    if (found == s_collPalette.end()) {
        std::fprintf(stderr, "skinart: the sheet defines no colour $%s\n", name);
        ++s_iFailures;
        return argb(0xFFFF00FF, opacity);
    }
    return argb(found->second, opacity);
}

void save(const Image& image, const std::string& name)
{
    if (!image.writePng(s_strOutput + "/" + name)) {
        std::fprintf(stderr, "skinart: cannot write %s/%s\n", s_strOutput.c_str(), name.c_str());
        ++s_iFailures;
    }
}

Color white(float opacity = 1.0f)
{
    return argb(0xFFFFFFFF, opacity);
}
Color black(float opacity = 1.0f)
{
    return argb(0xFF000000, opacity);
}

// ---- Switches ------------------------------------------------------------------------------

// The pill: 34 by 18, the knob a 14-pixel circle 2 pixels inside.
Image pill(bool on, bool hover, float opacity)
{
    Image f(34, 18);
    const Shape body = roundRect(0, 0, 34, 18, 9);
    f.fill(body, on ? pal("accent") : pal("face"));
    if (hover)
        f.fill(outline(roundRect(0.5f, 0.5f, 33.5f, 17.5f, 8.5f), 1),
               on ? white(0.45f) : pal("textSecondary", 0.8f));
    else if (!on)
        f.fill(outline(roundRect(0.5f, 0.5f, 33.5f, 17.5f, 8.5f), 1), pal("outline"));
    const float cx = on ? 25 : 9;
    f.fill(circle(cx, 9.6f, 7.2f), black(0.25f)); // a soft drop under the knob
    f.fill(circle(cx, 9, 7), on ? white() : pal("text"));
    if (opacity < 1)
        f.fade(opacity);
    return f;
}

// A round choice, 18 by 18: a ring that stands out from the panel when off, an accent disc with a
// dark centre when on.
Image choice(bool on, bool hover, float opacity)
{
    Image f(18, 18);
    if (on) {
        f.fill(circle(9, 9, 9), pal("accent"));
        if (hover)
            f.fill(outline(circle(9, 9, 8.5f), 1), white(0.45f));
        f.fill(circle(9, 9, 3.5f), pal("window"));
    } else {
        f.fill(circle(9, 9, 9), pal("face"));
        f.fill(outline(circle(9, 9, 8.5f), 1.5f), hover ? pal("textSecondary") : pal("outline"));
    }
    if (opacity < 1)
        f.fade(opacity);
    return f;
}

template <class Draw> void drawSwitchStrip(Draw draw, const std::string& name)
{
    // off, on, off-hover, on-hover, disabled off, disabled on
    save(stackFrames({draw(false, false, 1.0f), draw(true, false, 1.0f), draw(false, true, 1.0f),
                      draw(true, true, 1.0f), draw(false, false, 0.4f), draw(true, false, 0.4f)}),
         name);
}

// ---- Buttons -------------------------------------------------------------------------------

enum eSegment { eWhole, eLeft, eRight };

// One frame of a button, 24 wide (stretched between 6-pixel ends) and `height` tall.
// States: 0 normal, 1 over, 2 down, 3 selected, 4 disabled.
Image buttonFrame(int state, int height, eSegment segment, bool primary)
{
    Image f(24, height);
    const float r = 5;
    // A segment is square on its inner side: extend the box past the edge there.
    const float x0 = segment == eRight ? -r : 0, x1 = segment == eLeft ? 24 + r : 24;
    const Shape box = roundRect(x0, 0, x1, static_cast<float>(height), r);
    const Shape edge = outline(roundRect(x0 + 0.5f, 0.5f, x1 - 0.5f, height - 0.5f, r - 0.5f), 1);
    Color face = pal("face"), line = pal("border");
    if (primary) {
        face = state == 1   ? mix(pal("accent"), white(), 0.15f)
               : state == 2 ? mix(pal("accent"), black(), 0.15f)
                            : pal("accent");
        line = mix(pal("accent"), black(), 0.2f);
    } else if (state == 1) {
        face = pal("faceHover");
    } else if (state == 2) {
        face = pal("facePressed");
    } else if (state == 3) {
        face = mix(pal("face"), pal("accent"), 0.28f);
        line = mix(pal("border"), pal("accent"), 0.6f);
    }
    f.fillVertical(box, mix(face, white(), 0.04f), face, 0, static_cast<float>(height));
    f.fill(edge, line);
    if (segment == eRight) // the divider between the two segments
        f.fill(roundRect(0, 0, 1, static_cast<float>(height), 0), line);
    if (state == 4)
        f.fade(0.4f);
    return f;
}

void drawButton(const std::string& name, int height, eSegment segment, bool primary)
{
    std::vector<Image> frames;
    for (int state = 0; state < 5; ++state)
        frames.push_back(buttonFrame(state, height, segment, primary));
    save(stackFrames(frames), name);
}

// The tab button of the side column: flat, with an accent bar on its left while selected.
void drawTab()
{
    std::vector<Image> frames;
    for (int state = 0; state < 5; ++state) {
        Image f(24, 32);
        const Shape box = roundRect(0, 0, 24, 32, 5);
        if (state == 1)
            f.fill(box, pal("faceHover", 0.6f));
        else if (state == 2)
            f.fill(box, pal("facePressed"));
        else if (state == 3) {
            f.fill(box, pal("panel"));
            f.fill(roundRect(0, 6, 3, 26, 1.5f), pal("accent"));
        }
        if (state == 4)
            f.fade(0.4f);
        frames.push_back(f);
    }
    save(stackFrames(frames), "tab.png");
}

// ---- Panels, frames, the info bar ------------------------------------------------------------

void drawChannelPanel()
{
    Image f(24, 24);
    f.fill(roundRect(0, 0, 24, 24, 6), pal("panel"));
    f.fill(outline(roundRect(0.5f, 0.5f, 23.5f, 23.5f, 5.5f), 1), pal("border"));
    save(f, "channel_panel.png");
}

// The about overlay: a panel with a 1-pixel border over a soft shadow, 24 pixels of which are
// fixed on every side (16 of shadow, 8 of the panel's rounded edge).
void drawOverlayFrame()
{
    const int size = 64, inset = 16;
    Image shadow(size, size);
    shadow.fill(roundRect(inset, inset + 3, size - inset, size - inset + 3, 8), black(0.6f));
    shadow.blur(5);
    Image f(size, size);
    f.draw(shadow, 0, 0);
    f.fill(roundRect(inset, inset, size - inset, size - inset, 8), pal("panel"));
    f.fill(outline(roundRect(inset + 0.5f, inset + 0.5f, size - inset - 0.5f, size - inset - 0.5f, 7.5f), 1),
           pal("border"));
    // a faint top highlight, one pixel inside the border
    f.fill(intersect(roundRect(inset + 1, inset + 1, size - inset - 1, inset + 2, 0),
                     roundRect(inset + 6, inset, size - inset - 6, inset + 3, 0)),
           white(0.06f));
    save(f, "overlay_frame.png");
}

void drawTooltip()
{
    Image f(16, 16);
    f.fill(roundRect(0, 0, 16, 16, 4), mix(pal("face"), pal("window"), 0.3f));
    f.fill(outline(roundRect(0.5f, 0.5f, 15.5f, 15.5f, 3.5f), 1), pal("border"));
    save(f, "tooltip.png");
}

// The info bar's three backgrounds, ok, info, error: a darkened tint with a bright left edge.
void drawInfoBar()
{
    std::vector<Image> frames;
    for (const char* kind : {"infoOk", "infoInfo", "infoError"}) {
        Image f(24, 24);
        const Shape box = roundRect(0, 0, 24, 24, 6);
        f.fill(box, mix(pal("panel"), pal(kind), 0.45f));
        f.fill(outline(roundRect(0.5f, 0.5f, 23.5f, 23.5f, 5.5f), 1), mix(pal("border"), pal(kind), 0.6f));
        f.fill(intersect(box, roundRect(0, 0, 3, 24, 0)), pal(kind));
        frames.push_back(f);
    }
    save(stackFrames(frames), "infobar.png");
}

// ---- Icons ---------------------------------------------------------------------------------

void drawInfoIcons()
{
    {
        Image f(16, 16);
        f.fill(circle(8, 8, 8), pal("accent"));
        f.fill(unite(capsule(4.6f, 8.3f, 7, 10.8f, 1.8f), capsule(7, 10.8f, 11.6f, 5.6f, 1.8f)),
               pal("window"));
        save(f, "icon_ok.png");
    }
    {
        Image f(16, 16);
        f.fill(circle(8, 8, 8), white());
        f.fill(unite(capsule(8, 4, 8, 9, 2), circle(8, 12, 1.2f)), pal("infoError"));
        save(f, "icon_error.png");
    }
    {
        Image f(16, 16);
        f.fill(circle(8, 8, 8), white());
        f.fill(unite(capsule(8, 7.2f, 8, 12, 2), circle(8, 4.4f, 1.2f)), pal("infoInfo"));
        save(f, "icon_info.png");
    }
}

// A padlock in a 28-pixel round button; open means unlocked, drawn in the accent colour.
Image lockFrame(bool open, int state)
{
    Image f(28, 28);
    const Color base = state == 1 ? white(0.22f) : state == 2 ? black(0.25f) : white(0.12f);
    f.fill(circle(14, 14, 14), base);
    const Color ink = open ? pal("accent") : white();
    f.fill(roundRect(8, 13, 20, 22, 2), ink);
    f.fill(roundRect(13, 16, 15, 19, 1), open ? pal("window") : pal("infoInfo"));
    // the shackle: a half ring over two legs; the open one lifts and swings its right leg clear
    const float lift = open ? 3 : 0;
    const Shape ring = intersect(outline(circle(14, 10 - lift, 3.6f), 2), roundRect(0, 0, 28, 10 - lift, 0));
    Shape shackle = unite(ring, capsule(10.4f, 10 - lift, 10.4f, 13, 2));
    if (!open)
        shackle = unite(shackle, capsule(17.6f, 10, 17.6f, 13, 2));
    f.fill(shackle, ink);
    return f;
}

void drawLock()
{
    std::vector<Image> frames;
    for (bool open : {false, true})
        for (int state = 0; state < 3; ++state)
            frames.push_back(lockFrame(open, state));
    save(stackFrames(frames), "lock.png");
}

// ---- Titles --------------------------------------------------------------------------------

// One frame of a channel's title, 160 by 28: a letter badge, then the channel's name and input.
// The disabled frame draws all of it in the disabled text colour: no accent while nothing is
// connected.
Image channelTitle(char letter, bool enabled, const Font& bold, const Font& small)
{
    const char* badge = enabled ? "accent" : "textDisabled";
    Image f(160, 28);
    f.fill(roundRect(0, 3, 22, 25, 5), pal(badge, 0.16f));
    f.fill(outline(roundRect(0.5f, 3.5f, 21.5f, 24.5f, 4.5f), 1), pal(badge, 0.55f));
    const std::string l(1, letter);
    bold.draw(f, l, std::round(11 - bold.measure(l) / 2), std::round(14 + bold.capHeight() / 2), pal(badge));
    bold.draw(f, "Channel " + l, 28, std::round(14 + bold.capHeight() / 2),
              pal(enabled ? "text" : "textDisabled"));
    const std::string input = "INPUT " + std::to_string(letter - 'A' + 1);
    small.draw(f, input, std::round(160 - small.measure(input)), std::round(14 + small.capHeight() / 2),
               pal(enabled ? "textSecondary" : "textDisabled"));
    return f;
}

void drawChannelTitles(const Font& bold, const Font& small)
{
    for (char letter : {'A', 'B', 'C', 'D'}) {
        std::string name = "title_x.png";
        name[6] = static_cast<char>(letter - 'A' + 'a');
        save(stackFrames({channelTitle(letter, true, bold, small), channelTitle(letter, false, bold, small)}),
             name);
    }
}

// The device name in the header: the maker's name spaced out above the product's. No status
// light: a static picture cannot follow the connection.
void drawDeviceTitle(const Font& bold, const Font& small)
{
    Image f(176, 32);
    small.draw(f, "ORVO", 0, 11, pal("textSecondary"), 2.5f);
    bold.draw(f, "Kessa", 0, 28, pal("text"));
    save(f, "device_title.png");
}

// ---- The status icon and the application icon ------------------------------------------------

// The interface seen from the front: a rounded body with two input jacks. Light body, dark
// outline and jacks, so it reads on dark and on light trays.
void drawStatusIcon(int size)
{
    Image f(size, size);
    const float s = size / 16.0f;
    const Color dark = argb(0xFF16171A);
    // a dark rim one pixel wide around the light body, both edges on the pixel grid
    const float top = std::round(3 * s), bottom = size - top;
    f.fill(roundRect(0, top - 1, size, bottom + 1, 3 * s), dark);
    f.fill(roundRect(1, top, size - 1, bottom, 2.2f * s), pal("text"));
    const float cy = size / 2.0f;
    for (float cx : {5.0f, 11.0f}) {
        f.fill(circle(cx * s, cy, 2.4f * s), dark);
        f.fill(circle(cx * s, cy, 0.9f * s), pal("textSecondary"));
    }
    save(f, "status_" + std::to_string(size) + ".png");
}

void drawAppIcon(int size)
{
    Image f(size, size);
    const float s = size / 256.0f;
    // the tile with its shadow
    Image shadow(size, size);
    shadow.fill(roundRect(16 * s, 22 * s, 240 * s, 246 * s, 48 * s), black(0.5f));
    shadow.blur(std::max(1.0f, 6 * s));
    f.draw(shadow, 0, 0);
    const Shape tile = roundRect(16 * s, 16 * s, 240 * s, 240 * s, 48 * s);
    f.fillVertical(tile, mix(pal("panel"), white(), 0.06f), pal("window"), 16 * s, 240 * s);
    f.fill(outline(roundRect(16.5f * s, 16.5f * s, 239.5f * s, 239.5f * s, 47.5f * s), std::max(1.0f, 2 * s)),
           pal("border"));
    // the interface's front panel
    const Shape front = roundRect(36 * s, 84 * s, 220 * s, 172 * s, 14 * s);
    f.fillVertical(front, pal("faceHover"), pal("face"), 84 * s, 172 * s);
    f.fill(outline(front, std::max(1.0f, 2 * s)), mix(pal("border"), black(), 0.2f));
    // four jacks, the second one lit
    for (int i = 0; i < 4; ++i) {
        const float cx = (66 + i * 41) * s, cy = 128 * s;
        f.fill(circle(cx, cy, 14 * s), pal("window"));
        f.fill(outline(circle(cx, cy, 13 * s), std::max(1.0f, 3 * s)),
               i == 1 ? pal("accent") : pal("textDisabled"));
        f.fill(circle(cx, cy, 5 * s), argb(0xFF0E0F11));
    }
    // the status light
    f.fill(circle(204 * s, 100 * s, 5 * s), pal("accent"));
    save(f, "app_" + std::to_string(size) + ".png");
}

int pictures(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: skinart pictures <sheet> <regular.ttf> <bold.ttf> <output folder>\n");
        return 2;
    }
    if (!readPalette(argv[2])) {
        std::fprintf(stderr, "skinart: no palette in %s\n", argv[2]);
        return 1;
    }
    s_strOutput = argv[5];
    const Font bold14(argv[4], 14), small11(argv[3], 11), bold20(argv[4], 20), small10(argv[4], 10);
    if (!bold14.ok() || !small11.ok() || !bold20.ok() || !small10.ok()) {
        std::fprintf(stderr, "skinart: cannot read the fonts %s, %s\n", argv[3], argv[4]);
        return 1;
    }
    drawSwitchStrip(pill, "switch.png");
    drawSwitchStrip(choice, "choice.png");
    drawButton("button.png", 24, eWhole, false);
    drawButton("button_primary.png", 24, eWhole, true);
    drawButton("segment_left.png", 24, eLeft, false);
    drawButton("segment_right.png", 24, eRight, false);
    drawTab();
    drawChannelPanel();
    drawOverlayFrame();
    drawTooltip();
    drawInfoBar();
    drawInfoIcons();
    drawLock();
    drawChannelTitles(bold14, small11);
    drawDeviceTitle(bold20, small10);
    for (int size : {16, 22})
        drawStatusIcon(size);
    for (int size : {48, 64, 128, 256})
        drawAppIcon(size);
    return s_iFailures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "pictures")
        return pictures(argc, argv);
    if (command == "manual" && argc == 4)
        return writeManualPdf(argv[2], argv[3]) ? 0 : 1;
    std::fprintf(stderr, "usage: skinart pictures <sheet> <regular.ttf> <bold.ttf> <output folder>\n"
                         "       skinart manual <text file> <output.pdf>\n");
    return 2;
}
