// Compositing throughput on a 1024 x 768 destination: the over, the blend and the dye, each run by
// turns with pixman's OVER of the same pixels (the baseline; the counter vs_pixman is our rate over
// its rate), and the nine-part layout of a skin frame with a one-pixel centre over a window-sized
// rectangle, against pixman's over of the same pixels already laid out.
//
// Pixel sets (the benchmark argument): 0 every pixel translucent, so no shortcut applies; 1 a
// skin-like picture of runs of transparent, opaque and translucent pixels over an opaque
// destination.
#include <Mirra/Picture.h>
#include <Mirra/PictureCombiner.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace Orvo::Mirra;
using namespace Orvo::Mirra::PictureCombinerFunctors;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct PixelSet {
    std::vector<uint32_t> source;
    std::vector<uint32_t> destination;
};

const PixelSet& pixelSet(int which)
{
    static const PixelSet sets[2] = {
        [] {
            std::mt19937 rng(1);
            std::uniform_int_distribution<uint32_t> alpha(1, 254), colour(0, 0xFFFFFF);
            PixelSet s;
            for (int i = 0; i < kWidth * kHeight; ++i) {
                s.source.push_back(alpha(rng) << 24 | colour(rng));
                s.destination.push_back(alpha(rng) << 24 | colour(rng));
            }
            return s;
        }(),
        [] {
            std::mt19937 rng(2);
            std::uniform_int_distribution<uint32_t> kind(0, 99), run(8, 64), alpha(1, 254),
                colour(0, 0xFFFFFF);
            PixelSet s;
            while (s.source.size() < size_t(kWidth) * kHeight) {
                const uint32_t k = kind(rng), length = run(rng);
                for (uint32_t i = 0; i < length; ++i) {
                    const uint32_t a = k < 50 ? 0 : k < 85 ? 255 : alpha(rng);
                    s.source.push_back(a << 24 | (a ? colour(rng) : 0));
                }
            }
            s.source.resize(size_t(kWidth) * kHeight);
            for (int i = 0; i < kWidth * kHeight; ++i)
                s.destination.push_back(0xFF000000u | colour(rng));
            return s;
        }(),
    };
    return sets[which];
}

void load(Picture& p, const std::vector<uint32_t>& pixels, int w, int h)
{
    p.setSize(w, h, true);
    std::copy(pixels.begin(), pixels.end(), p.getData());
}

// pixman's OVER of its own copy of the same pixels, source and destination a8r8g8b8: the baseline.
class PixmanOver {
public:
    PixmanOver(std::vector<uint32_t> source, std::vector<uint32_t> destination, int w, int h)
        : m_source(std::move(source)), m_destination(std::move(destination)), m_w(w), m_h(h),
          m_src(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, m_source.data(), w * 4)),
          m_dst(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, m_destination.data(), w * 4))
    {
    }
    PixmanOver(const PixmanOver&) = delete;
    PixmanOver& operator=(const PixmanOver&) = delete;
    ~PixmanOver()
    {
        pixman_image_unref(m_src);
        pixman_image_unref(m_dst);
    }
    void run()
    {
        pixman_image_composite32(PIXMAN_OP_OVER, m_src, nullptr, m_dst, 0, 0, 0, 0, 0, 0, m_w, m_h);
    }

private:
    std::vector<uint32_t> m_source, m_destination;
    int m_w, m_h;
    pixman_image_t* m_src;
    pixman_image_t* m_dst;
};

// Runs `ours` and the baseline by turns, so that both meet the same load on the machine. The
// iteration time is ours; the counter vs_pixman is our rate over pixman's (above 1: faster).
template <class Ours> void againstPixman(benchmark::State& state, PixmanOver& baseline, int pixels, Ours ours)
{
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0, pixmanSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        baseline.run();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double mine = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(mine);
        oursSeconds += mine;
        pixmanSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["vs_pixman"] = oursSeconds > 0 ? pixmanSeconds / oursSeconds : 0;
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_PictureOver(benchmark::State& state)
{
    const PixelSet& set = pixelSet(int(state.range(0)));
    Picture src, dst;
    load(src, set.source, kWidth, kHeight);
    src.setAlphaChannel(true);
    load(dst, set.destination, kWidth, kHeight);
    PixmanOver pixman(set.source, set.destination, kWidth, kHeight);
    againstPixman(state, pixman, kWidth * kHeight, [&] { dst.copyAreaUC(0, 0, kWidth, kHeight, src, 0, 0); });
}
BENCHMARK(BM_PictureOver)->Arg(0)->Arg(1)->UseManualTime();

void BM_PictureBlend(benchmark::State& state)
{
    const PixelSet& set = pixelSet(int(state.range(0)));
    Picture src, dst;
    load(src, set.source, kWidth, kHeight);
    load(dst, set.destination, kWidth, kHeight);
    PixmanOver pixman(set.source, set.destination, kWidth, kHeight);
    againstPixman(state, pixman, kWidth * kHeight,
                  [&] { dst.putPicture<BlendUsingAlpha>(0, 0, src, 0, nullptr); });
}
BENCHMARK(BM_PictureBlend)->Arg(0)->Arg(1)->UseManualTime();

void BM_PictureDye(benchmark::State& state)
{
    const PixelSet& set = pixelSet(int(state.range(0)));
    Picture mask, dst;
    load(mask, set.source, kWidth, kHeight);
    load(dst, set.destination, kWidth, kHeight);
    DyeUsingAlphaMask dye(0xC0336699);
    PixmanOver pixman(set.source, set.destination, kWidth, kHeight);
    againstPixman(state, pixman, kWidth * kHeight, [&] {
        PictureCombiner<DyeUsingAlphaMask>(dst, dye).combine(0, 0, kWidth, kHeight, mask, 0, 0);
    });
}
BENCHMARK(BM_PictureDye)->Arg(0)->Arg(1)->UseManualTime();

// ---- Nine-part layout --------------------------------------------------------------------------

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// A 17 x 17 panel frame: 8-pixel borders fading out, one translucent centre pixel.
void makeSkinFrame(Picture& p)
{
    p.setSize(17, 17, true);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 17; ++x) {
            const int edge = std::min(std::min(x, 16 - x), std::min(y, 16 - y)); // 0 outside ... 8 centre
            const uint32_t a = edge == 8 ? 0xE0 : uint32_t(edge * 28);
            p.getData()[y * 17 + x] = a << 24 | (edge == 8 ? 0xF0F0F0 : 0x202020);
        }
    }
    p.setAlphaChannel(true);
    p.setVertResizable(true);
    p.setHorzResizable(true);
    p.setFixedTop(8);
    p.setFixedBottom(8);
    p.setFixedLeft(8);
    p.setFixedRight(8);
    p.initEmptyAreaFlags();
}

void opaqueWindow(Picture& p)
{
    p.setSize(kWindowWidth, kWindowHeight, true);
    p.clear(0xFF3A3D42);
}

// The frame's pixels laid out over the window once beforehand (copied, not blended).
std::vector<uint32_t> laidOutFrame()
{
    Picture frame, laidOut;
    makeSkinFrame(frame);
    frame.setAlphaChannel(false);
    laidOut.setSize(kWindowWidth, kWindowHeight, true);
    laidOut.putStretched<CopySource>({0, 0, kWindowWidth, kWindowHeight}, frame, 0, nullptr);
    return std::vector<uint32_t>(laidOut.getData(), laidOut.getData() + kWindowWidth * kWindowHeight);
}

std::vector<uint32_t> windowPixels()
{
    Picture window;
    opaqueWindow(window);
    return std::vector<uint32_t>(window.getData(), window.getData() + kWindowWidth * kWindowHeight);
}

// Against pixman's over of the laid-out pixels: what the layout costs beyond one plain over.
void BM_PictureNinePartOneCentrePixel(benchmark::State& state)
{
    Picture frame, window;
    makeSkinFrame(frame);
    opaqueWindow(window);
    PixmanOver pixman(laidOutFrame(), windowPixels(), kWindowWidth, kWindowHeight);
    const Orvo::Vosk::Rect target{0, 0, kWindowWidth, kWindowHeight};
    againstPixman(state, pixman, kWindowWidth * kWindowHeight,
                  [&] { window.putStretched<CopySource>(target, frame, 0, nullptr); });
}
BENCHMARK(BM_PictureNinePartOneCentrePixel)->UseManualTime();

// Our own plain over of the laid-out pixels, for the same comparison.
void BM_PictureOverLaidOutFrame(benchmark::State& state)
{
    Picture src, window;
    load(src, laidOutFrame(), kWindowWidth, kWindowHeight);
    src.setAlphaChannel(true);
    opaqueWindow(window);
    PixmanOver pixman(laidOutFrame(), windowPixels(), kWindowWidth, kWindowHeight);
    againstPixman(state, pixman, kWindowWidth * kWindowHeight,
                  [&] { window.copyAreaUC(0, 0, kWindowWidth, kWindowHeight, src, 0, 0); });
}
BENCHMARK(BM_PictureOverLaidOutFrame)->UseManualTime();

} // namespace
