// The glass blur measured as an image: a line one pixel thick behind a pane
// of each preset's blur comes out as one smooth bump centred on the line,
// the same across the line in both directions, and unchanged but for its
// place while the line moves by single device pixels. Runs at the display
// scale of the process (the suite runs it at 100 % and again at 200 %).
#include "scene_harness.h"

#include "ui/glass/liquid_glass_items.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char *kLineScene = R"(
Item { width: 320; height: 240
    LiquidGlassHost { anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "white"
            Rectangle { objectName: "line"; color: "black" } }
        LiquidGlass { objectName: "pane"; x: 20; y: 30; width: 280; height: 180; radius: 12 }
    }
})";

struct Bump {
    double mass = 0;     // darkness summed over the profile
    double centre = 0;   // its centroid, device pixels from the line's centre
    double spread = 0;   // its standard deviation, device pixels
    double peak = 0;
    int extraHumps = 0;  // rises of more than the noise on the way out from the peak
    std::vector<double> profile;
};

// Darkness (255 - luma) along the profile through the line's centre; `at`
// maps an offset (device pixels) to the pixel read.
template <class At>
Bump measure(const QImage &frame, double lineCentre, int half, At at)
{
    Bump b;
    const int c = int(std::floor(lineCentre));
    for (int d = -half; d <= half; ++d) {
        const QRgb p = at(frame, c + d);
        b.profile.push_back(255.0 - (qRed(p) + qGreen(p) + qBlue(p)) / 3.0);
    }
    double sum = 0, first = 0;
    int peakAt = 0;
    for (int i = 0; i < int(b.profile.size()); ++i) {
        const double x = c - half + i + 0.5 - lineCentre;
        sum += b.profile[size_t(i)];
        first += x * b.profile[size_t(i)];
        if (b.profile[size_t(i)] > b.peak) {
            b.peak = b.profile[size_t(i)];
            peakAt = i;
        }
    }
    b.mass = sum;
    b.centre = sum > 0 ? first / sum : 0;
    double second = 0;
    for (int i = 0; i < int(b.profile.size()); ++i) {
        const double x = c - half + i + 0.5 - lineCentre - b.centre;
        second += x * x * b.profile[size_t(i)];
    }
    b.spread = sum > 0 ? std::sqrt(second / sum) : 0;
    for (int i = peakAt + 1; i < int(b.profile.size()); ++i)
        b.extraHumps += b.profile[size_t(i)] > b.profile[size_t(i - 1)] + 1.5;
    for (int i = peakAt - 1; i >= 0; --i)
        b.extraHumps += b.profile[size_t(i)] > b.profile[size_t(i + 1)] + 1.5;
    return b;
}

class GlassBlur : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.load(kLineScene)) << qPrintable(scene.errors());
        pane = scene.find<LiquidGlass>(QStringLiteral("pane"));
        line = scene.find<QQuickItem>(QStringLiteral("line"));
        ASSERT_TRUE(pane && line);
        ASSERT_TRUE(waitForGlassProgram(scene));
    }
    SceneHarness scene;
    LiquidGlass *pane = nullptr;
    QQuickItem *line = nullptr;
};

TEST_F(GlassBlur, ALineBehindEveryPresetBlurIsOneSteadyBumpCentredOnIt)
{
    const double dpr = scene.window().effectiveDevicePixelRatio();
    // One logical pixel: the line moves by device pixels.
    const double thickness = 1.0;
    const double mass = 255.0 * thickness * dpr;

    // regular and tinted, menu, alert, and the pill's blurred sample.
    for (double blur : {2.5, 12.0, 16.0, 15.6}) {
        pane->setStyle(clearGlassStyle(blur));
        const double sigma = blur * dpr; // device pixels
        const int half = int(std::ceil(3.2 * sigma)) + 2;
        for (bool vertical : {true, false}) {
            std::vector<Bump> bumps;
            for (int step = 0; step < 8; ++step) {
                SCOPED_TRACE(testing::Message() << "blur " << blur << (vertical ? " vertical" : " horizontal")
                                                << " line, step " << step << ", scale " << dpr);
                // Near the pane's centre, moved by whole device pixels.
                const double at = (vertical ? 160.0 : 120.0) + step / dpr;
                if (vertical) {
                    line->setPosition(QPointF(at, 0));
                    line->setSize(QSizeF(thickness, 240));
                } else {
                    line->setPosition(QPointF(0, at));
                    line->setSize(QSizeF(320, thickness));
                }
                const QImage frame = scene.grab();
                if (const char *shot = std::getenv("VELNOR_GLASS_SHOT"))
                    frame.save(QString::fromLocal8Bit(shot) + QStringLiteral("/blur_%1_%2_%3.png").arg(blur).arg(vertical).arg(step));
                ASSERT_EQ(pane->mode(), LiquidGlass::Mode::program);
                const double centre = (at + thickness / 2) * dpr;
                const int across = int(std::lround((vertical ? 120.0 : 160.0) * dpr));
                const Bump b = vertical ? measure(frame, centre, half, [&](const QImage &f, int x) { return f.pixel(x, across); })
                                        : measure(frame, centre, half, [&](const QImage &f, int y) { return f.pixel(across, y); });
                // All of the line is there, spread as wide as the blur, and
                // centred on it.
                EXPECT_NEAR(b.mass, mass, 0.2 * mass);
                EXPECT_NEAR(b.spread, sigma, 0.25 * sigma + 0.5);
                EXPECT_NEAR(b.centre, 0.0, 0.1 * sigma + 0.6);
                EXPECT_EQ(b.extraHumps, 0);
                bumps.push_back(b);
            }
            // Moving by single pixels changes the bump only a little.
            for (const Bump &b : bumps) {
                EXPECT_NEAR(b.peak, bumps.front().peak, 0.12 * bumps.front().peak + 1.5);
                EXPECT_NEAR(b.mass, bumps.front().mass, 0.1 * bumps.front().mass);
            }
        }
    }
}

// The same line across and along: the two directions give the same bump.
TEST_F(GlassBlur, RowsAndColumnsAreBlurredAlike)
{
    const double dpr = scene.window().effectiveDevicePixelRatio();
    for (double blur : {2.5, 12.0, 16.0}) {
        SCOPED_TRACE(testing::Message() << "blur " << blur << ", scale " << dpr);
        pane->setStyle(clearGlassStyle(blur));
        const int half = int(std::ceil(3.2 * blur * dpr)) + 2;
        line->setPosition(QPointF(160, 0));
        line->setSize(QSizeF(1, 240));
        const QImage columns = scene.grab();
        line->setPosition(QPointF(0, 120));
        line->setSize(QSizeF(320, 1));
        const QImage rows = scene.grab();
        const int mid = int(std::lround(120 * dpr)), centre = int(std::lround(160 * dpr));
        const Bump v = measure(columns, 160.5 * dpr, half, [&](const QImage &f, int x) { return f.pixel(x, mid); });
        const Bump h = measure(rows, 120.5 * dpr, half, [&](const QImage &f, int y) { return f.pixel(centre, y); });
        double worst = 0;
        for (size_t i = 0; i < v.profile.size(); ++i)
            worst = std::max(worst, std::abs(v.profile[i] - h.profile[i]));
        EXPECT_LE(worst, 0.1 * v.peak + 1.5);
    }
}

} // namespace
