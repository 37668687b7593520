// Recorded tablet input through the whole road to the stroke engine: decoder, the
// tick's stylus state, the painting tool and the layer painter. A pen whose pressure
// ramps up widens a stroke whose size follows pressure, the eraser end erases, and a
// mouse or a tablet with an empty pressure range paints at full size.
#include "platform/linux/frames/TabletStylus.h"

#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "platform/linux/PNGCodec.h"
#include "platform/linux/XITabletTestSupport.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qorv::platform {
namespace {

constexpr int kTabletStrokeSize = 256;

// The layer the strokes land on: straight-alpha RGBA floats, opaque white at first.
// Each finished stroke is laid (or erased) onto it the way the paint layer does.
struct TabletStrokeLayer {
    std::vector<float> rgba;
    bool erasing = false;
    TabletStrokeLayer() : rgba(size_t(kTabletStrokeSize) * kTabletStrokeSize * 4, 1.0f) {}
    float alpha(int x, int y) const { return rgba[(size_t(y) * kTabletStrokeSize + size_t(x)) * 4 + 3]; }
    float red(int x, int y) const { return rgba[(size_t(y) * kTabletStrokeSize + size_t(x)) * 4]; }
    // Texels in column x, within 0.2 UV of row y, that the stroke darkened.
    int paintedRows(int x, int y) const
    {
        int n = 0;
        for (int r = y - kTabletStrokeSize / 5; r <= y + kTabletStrokeSize / 5; ++r)
            n += red(x, r) < 0.5f ? 1 : 0;
        return n;
    }
};
TabletStrokeLayer* sTabletStrokeLayer = nullptr;

bool tabletStrokeArm(LayerPainter& painter, const VPToolPaintBase& tool)
{
    sTabletStrokeLayer->erasing = tool.erasesThisStroke();
    painter.setTarget(kTabletStrokeSize, kTabletStrokeSize,
                      [](const UDIMTile&, const StrokeBuffer& stroke, bool finished) {
                          if (!finished)
                              return true;
                          TabletStrokeLayer& layer = *sTabletStrokeLayer;
                          return layer.erasing ? eraseStrokeFrom(stroke, 1.0f, layer.rgba, stroke.width(),
                                                                 stroke.height())
                                               : compositeStrokeOnto(stroke, vec4(0, 0, 0, 1), 1.0f, layer.rgba,
                                                                     stroke.width(), stroke.height());
                      });
    return true;
}

class TabletStrokeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sTabletStrokeLayer = &layer;
        VPToolPaintBase::ArmHook = &tabletStrokeArm;
        decoder.setDevices(test::recordedTablet(), test::kLabels);
        Brush& brush = tool.paintSettings().brush;
        brush.setValue(BrushSlot::Size, 160.0f);  // radius 0.08 UV at full pressure
        brush.setValue(BrushSlot::Hardness, 1.0f);
        brush.setValue(BrushSlot::Spacing, 0.1f);
        brush.size.pressureMode = BrushLinkPressure;
    }
    void TearDown() override
    {
        tool.strokeRelease();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        History::getAndClearHint();
        sTabletStrokeLayer = nullptr;
    }

    // A stroke of `device` along v from u 0.1 to 0.9, pressure ramping from `from` to
    // `to` of the device's 0..2047 range; device 0 is the mouse.
    void stroke(int32_t device, float v, float from, float to)
    {
        constexpr int kSteps = 32;
        for (int i = 0; i <= kSteps; ++i) {
            const float t = float(i) / kSteps;
            Input::StylusState stylus = mouseStylusState(true);
            if (device != 0) {
                const double raw = double(from + (to - from) * t) * 2047.0;
                const int32_t type = i == 0 ? XITabletDecoder::kButtonPress : XITabletDecoder::kMotion;
                ASSERT_TRUE(decoder.decode(test::event(type, device, i == 0 ? 1 : 0, {{2, raw}})));
                stylus = tabletStylusState(decoder.sample(), true);
            }
            SurfaceContact contact;
            contact.uv = vec4(0.1f + 0.8f * t, v, 0, 0);
            if (i == 0)
                ASSERT_TRUE(tool.strokePress(&contact, stylus));
            else
                tool.strokeMove(&contact, stylus);
        }
        if (device != 0)
            decoder.decode(test::event(XITabletDecoder::kButtonRelease, device, 1, {}));
        tool.strokeRelease();
    }

    static int column(float u) { return int(u * kTabletStrokeSize); }
    static int row(float v) { return int(v * kTabletStrokeSize); }

    TabletStrokeLayer layer;
    XITabletDecoder decoder;
    VPToolLayerPainter tool;
};

TEST_F(TabletStrokeTest, PenPressureWidensAStrokeWhoseSizeFollowsPressure)
{
    stroke(test::kRecordedPen, 0.75f, 0.1f, 1.0f);
    stroke(0, 0.25f, 1.0f, 1.0f);
    const int penStart = layer.paintedRows(column(0.15f), row(0.75f));
    const int penEnd = layer.paintedRows(column(0.85f), row(0.75f));
    const int mouseStart = layer.paintedRows(column(0.15f), row(0.25f));
    const int mouseEnd = layer.paintedRows(column(0.85f), row(0.25f));
    // At full size the stroke is 0.16 UV wide: about 41 texels.
    EXPECT_NEAR(mouseStart, 41, 3);
    EXPECT_NEAR(mouseEnd, 41, 3);
    EXPECT_NEAR(penEnd, mouseEnd, 3) << "the pen at full pressure paints as wide as the mouse";
    EXPECT_GT(penStart, 0);
    EXPECT_LT(penStart * 3, penEnd) << "a light touch paints a narrow line";
    // The width grows along the stroke.
    int previous = 0;
    for (float u : {0.2f, 0.4f, 0.6f, 0.8f}) {
        const int width = layer.paintedRows(column(u), row(0.75f));
        EXPECT_GE(width, previous) << "u " << u;
        previous = width;
    }

    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        // 8-bit RGBA, top row the highest v: the pen stroke in the upper half.
        std::vector<uint8_t> pixels;
        pixels.reserve(layer.rgba.size());
        for (int y = kTabletStrokeSize - 1; y >= 0; --y)
            for (int x = 0; x < kTabletStrokeSize * 4; ++x) {
                const float c = layer.rgba[size_t(y) * kTabletStrokeSize * 4 + size_t(x)];
                pixels.push_back(uint8_t(std::lround(std::min(std::max(c, 0.0f), 1.0f) * 255.0f)));
            }
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodePNG(pixels.data(), kTabletStrokeSize, kTabletStrokeSize, 4, 8, png));
        std::ofstream(std::string(folder) + "/pen_ramp.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
}

TEST_F(TabletStrokeTest, EachDeviceKindPaintsOrErasesAsItShould)
{
    struct Case {
        const char* what;
        int32_t device;
        float pressure;
        bool erases;
        int width;  // texels across the stroke at its middle
    };
    const Case cases[] = {
        {"mouse", 0, 1.0f, false, 41},
        {"pen at half pressure", test::kRecordedPen, 0.5f, false, 21},
        {"eraser end", test::kRecordedEraser, 1.0f, true, 41},
        {"tablet with an empty pressure range", test::kRecordedCheapPen, 0.2f, false, 41},
    };
    for (const Case& c : cases) {
        layer = TabletStrokeLayer();
        // The eraser needs paint to take away: a full-width mouse stroke first.
        if (c.erases)
            stroke(0, 0.5f, 1.0f, 1.0f);
        stroke(c.device, 0.5f, c.pressure, c.pressure);
        EXPECT_EQ(layer.erasing, c.erases) << c.what;
        const int x = column(0.5f), y = row(0.5f);
        if (c.erases) {
            EXPECT_LT(layer.alpha(x, y), 0.01f) << c.what;
            EXPECT_FLOAT_EQ(layer.alpha(x, y + kTabletStrokeSize / 4), 1.0f) << c.what << ": beside the stroke";
        } else {
            EXPECT_FLOAT_EQ(layer.alpha(x, y), 1.0f) << c.what;
            EXPECT_NEAR(layer.paintedRows(x, y), c.width, 3) << c.what;
        }
    }
}

TEST_F(TabletStrokeTest, TheTicksStylusStateCarriesPressureTiltAndKind)
{
    // Tilted fully right and half forward, pressed lightly.
    ASSERT_TRUE(decoder.decode(test::event(XITabletDecoder::kButtonPress, test::kRecordedPen, 1,
                                           {{2, 204.7}, {3, 63.0}, {4, 31.5}})));
    Input::StylusState pen = tabletStylusState(decoder.sample(), false);
    EXPECT_EQ(pen.type, 1);
    EXPECT_NEAR(pen.pressure, 0.1f, 1e-4f);
    EXPECT_NEAR(pen.tiltX, 1.0f, 1e-6f);
    EXPECT_NEAR(pen.tiltY, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(pen.tilt(), 0.0f) << "fully tilted";
    // Lifted but hovering: no pressure unless the core pointer's button is still down.
    decoder.decode(test::event(XITabletDecoder::kButtonRelease, test::kRecordedPen, 1, {}));
    EXPECT_FLOAT_EQ(tabletStylusState(decoder.sample(), false).pressure, 0.0f);
    EXPECT_NEAR(tabletStylusState(decoder.sample(), true).pressure, 0.1f, 1e-4f);

    decoder.decode(test::event(XITabletDecoder::kButtonPress, test::kRecordedEraser, 1, {{2, 2047.0}}));
    EXPECT_EQ(tabletStylusState(decoder.sample(), false).type, 2);

    for (bool down : {false, true}) {
        const Input::StylusState mouse = mouseStylusState(down);
        EXPECT_EQ(mouse.type, 0);
        EXPECT_FLOAT_EQ(mouse.pressure, down ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(mouse.tilt(), 1.0f) << "a mouse is held upright";
    }
}

}  // namespace
}  // namespace qorv::platform
