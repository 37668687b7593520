/*
 * Exercises the colour swatch from outside: text and clipboard conversion, bindings to caller
 * data, drawing, and its link to the picker window. Drawing goes through a recording backend, so a
 * test calls draw and then reads the textures and corner colours out of rec. The swatch holds its
 * colour through a binding, and the tests check the bound variables as well as the swatch. The
 * active swatch and the draw backend are static state shared between tests, which is why the
 * fixture sets up and tears down around every case.
 */
#include "gui/ColorPicker.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/PickerWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace qorv {
namespace {

class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move, because recorder is null afterwards. GUIDraw
        // owns the object from then on, so rec must not be used once destroy has run.
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        GUIDraw::setTextureSize("colorpickermixed.tga", 8, 8, false);
        GUIDraw::setTextureSize("colorpickerwell.tga", 8, 8, false);
        GUIDraw::beginScene(false);
    }
    void TearDown() override
    {
        GUIDraw::endScene();
        GUIDraw::destroy();
        // The active swatch outlives a single test unless it is reset; a later test expects
        // getActiveSwatch to be null before anything was opened.
        PickerWindow::pickerHide();
    }

    GUIDrawRecorder* rec = nullptr;
    Input input;
};

// Packs the values as raw bytes, the form a binary clipboard payload has: four floats give 16
// bytes, two give 8.
std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST_F(ColorPickerTest, HexTextIsSRGB)
{
    // Linear 0.2159 encodes to about 0.502 in sRGB, and 0.502 * 255 rounds to 128, which is 0x80.
    // Writing the linear value directly would give 0x37.
    EXPECT_EQ(ColorPicker::hexText(vec4(0.2159f, 0.2159f, 0.2159f, 1)), "#808080");
    EXPECT_EQ(ColorPicker::hexText(vec4(1, 0, 0, 1)), "#FF0000");
    EXPECT_EQ(ColorPicker::hexText(vec4(0, 0, 0, 0.5f)), "#000000") << "alpha is not written";
}

TEST_F(ColorPickerTest, ClipboardColoursFromOtherProgramsAreChecked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<uint8_t> good = floats({0.5f, 0.25f, 1.0f, 1.0f});
    const std::vector<uint8_t> withNaN = floats({0.5f, nan, 1.0f, 1.0f});
    const std::vector<uint8_t> withInf = floats({inf, 0, 0, 1});
    // Two floats are 8 bytes where a colour needs 16, so this covers a payload that ends early.
    const std::vector<uint8_t> shortPayload = floats({0.5f, 0.25f});
    // Payload and text stand for the two clipboard forms, and null means that form is absent. The
    // withNaN row carries a usable text as well and still expects false: a bad payload is refused,
    // not replaced by the text. In the "#12" row only red is given, so the missing six digits read
    // as F and the rest becomes 1.
    const struct {
        const std::vector<uint8_t>* payload;
        const char* text;
        bool found;
        vec4 color;
    } cases[] = {
        {nullptr, "#FF0000", true, vec4(1, 0, 0, 1)},  // missing alpha digits read as F
        {nullptr, "FF000080", true, vec4(1, 0, 0, 128.0f / 255.0f)},
        {nullptr, "hello", false, vec4()},
        {nullptr, "#12", true, vec4(0x12 / 255.0f, 1, 1, 1)},
        {nullptr, "", false, vec4()},  // not white from nothing
        {nullptr, "#", false, vec4()},
        {nullptr, nullptr, false, vec4()},
        {&good, nullptr, true, vec4(0.5f, 0.25f, 1, 1)},
        {&withNaN, "#FF0000", false, vec4()},
        {&withInf, nullptr, false, vec4()},
        {&shortPayload, nullptr, false, vec4()},
    };
    for (const auto& c : cases) {
        // No expected colour contains -7, so a component the parser leaves unwritten fails the
        // comparison.
        vec4 out(-7, -7, -7, -7);
        EXPECT_EQ(ColorPicker::parseClipboardColor(c.payload, c.text, out), c.found) << (c.text ? c.text : "null");
        if (!c.found)
            continue;
        EXPECT_FLOAT_EQ(out.x, c.color.x);
        EXPECT_FLOAT_EQ(out.y, c.color.y);
        EXPECT_FLOAT_EQ(out.z, c.color.z);
        EXPECT_FLOAT_EQ(out.w, c.color.w);
    }
}

TEST_F(ColorPickerTest, MixedObjectsShowThePatternUntilOneColourIsWritten)
{
    std::vector<vec4> objects{vec4(1, 0, 0, 1), vec4(0, 1, 0, 1)};
    SmartReference<ColorPicker> swatch(new ColorPicker("Albedo"));
    swatch->setBounds(GUIRect(0, 0, 100, 20));
    // The reader hands out one colour per object. The writer gets either a list with one entry per
    // object or, when colors is null, a single colour meant for all of them.
    swatch->trackLambdaMulti([&](std::vector<vec4>& out) { out = objects; },
                             [&](const ColorPicker::VectWrapper& w) {
                                 for (size_t i = 0; i < objects.size(); ++i)
                                     objects[i] = w.colors ? (*w.colors)[i] : w.color;
                             });
    // Red and green differ, so the swatch has no single colour to show and its first draw must
    // carry the mixed texture.
    EXPECT_FALSE(swatch->valuesAgree());
    swatch->draw();
    ASSERT_FALSE(rec->draws.empty());
    EXPECT_EQ(rec->draws[0].texture, swatch->mixedTexture.get());

    const float grey[3] = {0.5f, 0.5f, 0.5f};
    int changes = 0;
    swatch->onChange = [&] { ++changes; };
    // With false the colour is still written to both objects, but onChange stays silent, so the
    // count remains 0.
    swatch->setColor(grey, false);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(swatch->valuesAgree());
    EXPECT_EQ(objects[1].y, 0.5f);
    // Drops the draws of the mixed state, so that index 0 is the first draw of the agreeing state.
    rec->draws.clear();
    swatch->draw();
    ASSERT_FALSE(rec->draws.empty());
    EXPECT_EQ(rec->draws[0].texture, nullptr);
    float r, g, b, a;
    rec->draws[0].rects[0].getColorCorner(0, r, g, b, a);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(rec->draws[0].rects[0].getX1(), 40.0f) << "a captioned swatch is twice as wide as high";

    // Paste writes every object, and the colour already there runs no handler.
    swatch->pasteColor(vec4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(changes, 0);
    // Red differs from the grey now stored, so this paste runs the handler exactly once.
    swatch->pasteColor(vec4(1, 0, 0, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(objects[0].x, 1.0f);
    EXPECT_EQ(objects[1].x, 1.0f);
    EXPECT_EQ(objects[1].y, 0.0f);
}

TEST_F(ColorPickerTest, BindingsSizeAndDisabledLook)
{
    // Declared before the swatch so that it is destroyed after it; the swatch writes into this
    // array, as the check on rgb[0] shows.
    float rgb[3] = {0.1f, 0.2f, 0.3f};
    SmartReference<ColorPicker> swatch(new ColorPicker(nullptr));
    swatch->trackColor(rgb);
    EXPECT_FLOAT_EQ(swatch->getColor().y, 0.2f);
    const float red[3] = {1, 0, 0};
    int changes = 0;
    swatch->onChange = [&] { ++changes; };
    swatch->setColor(red, true);
    EXPECT_EQ(rgb[0], 1.0f);
    EXPECT_EQ(changes, 1);
    float w, h;
    bool sx, sy;
    swatch->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 22.0f);
    EXPECT_EQ(h, 20.0f);

    vec4 held(0, 0, 1, 1);
    // Binding again replaces the array: from here reads come from held and writes go to it, while
    // onChange stays attached.
    swatch->trackLambda([&](float* c) { c[0] = held.x, c[1] = held.y, c[2] = held.z; },
                        [&](const float* c) { held = vec4(c[0], c[1], c[2], 1); });
    EXPECT_EQ(swatch->getColor().z, 1.0f);
    swatch->pasteColor(vec4(0, 0, 1, 1));
    EXPECT_EQ(changes, 1) << "the stored colour again: nothing";
    swatch->pasteColor(vec4(0, 1, 0, 1));
    EXPECT_EQ(held.y, 1.0f);
    EXPECT_EQ(changes, 2);

    swatch->setBounds(GUIRect(0, 0, 20, 20));
    swatch->setEnabled(false);
    swatch->mouseUp(Input::LMB, 5, 5, input);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr) << "a disabled swatch ignores clicks";
    rec->draws.clear();
    swatch->draw();
    ASSERT_FALSE(rec->draws.empty());
    float r, g, b, a;
    // The bound colour is pure green by now, so the disabled look must bring both its green of 1
    // and its alpha of 1 down to 0.3.
    rec->draws[0].rects[0].getColorCorner(0, r, g, b, a);
    EXPECT_FLOAT_EQ(a, 0.3f);
    EXPECT_FLOAT_EQ(g, 0.3f);
}

TEST_F(ColorPickerTest, ThePickerWindowFollowsTheSwatch)
{
    SmartReference<ColorPicker> a(new ColorPicker("A"));
    SmartReference<ColorPicker> gray(new ColorPicker("G"));
    gray->setGrayscale(true);
    int opens = 0;
    a->onOpen = [&] { ++opens; };
    a->mouseUp(Input::LMB, 0, 0, input);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), a.get());
    EXPECT_TRUE(PickerWindow::isShown());
    EXPECT_EQ(opens, 1);
    // The right button must not count as another open, so opens stays at 1.
    a->mouseUp(Input::RMB, 0, 0, input);
    EXPECT_EQ(opens, 1);
    gray->openWindow();
    EXPECT_TRUE(PickerWindow::isGrayscaleShown());
    EXPECT_FALSE(PickerWindow::isShown()) << "the other kind's window is hidden";
    PickerWindow::hidePicker(a.get());
    EXPECT_EQ(PickerWindow::getActiveSwatch(), gray.get()) << "not the active swatch: nothing";
    // This was the last counted reference. Had the picker kept one of its own, the swatch would
    // survive and still be active below.
    gray = nullptr;  // destroying the swatch closes its window
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    EXPECT_FALSE(PickerWindow::isGrayscaleShown());
}

}  // namespace
}  // namespace qorv
