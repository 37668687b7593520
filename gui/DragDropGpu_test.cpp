// The drag image on the device: controls rendered into an offscreen picture, read back
// to prove what lands where (row 0 of a read-back is the bottom row).
#include "gui/DragDrop.h"

#include "gui/GUIDraw.h"
#include "gui/GuiOffscreenTestSupport.h"
#include "gui/ImageBox.h"
#include "gui/UIFrame.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <vector>

namespace qorv {
namespace {

// A control that fills its top half red and its bottom half blue (y up); transparent
// children show the grey backing wherever the control draws nothing.
class TwoTone : public Control {
public:
    // With fill off the control has bounds but draws nothing.
    explicit TwoTone(GUIRect bounds, bool fill = true) : mFill(fill) { setBounds(bounds); }
    void drawSelf() const override
    {
        if (!mFill)
            return;
        const GUIRect& b = getBounds();
        // For bounds from y 10 to 30 the halves meet at 20: blue from 10 to 20, red from 20 to 30.
        const float mid = (b.getY0() + b.getY1()) * 0.5f;
        GUIRect top(b.getX0(), mid, b.getX1(), b.getY1()), bottom(b.getX0(), b.getY0(), b.getX1(), mid);
        top.setColor(1.0f, 0.0f, 0.0f, 1.0f);
        bottom.setColor(0.0f, 0.0f, 1.0f, 1.0f);
        GUIDraw::begin(nullptr);
        GUIDraw::rect(top);
        GUIDraw::rect(bottom);
        GUIDraw::end();
    }

private:
    bool mFill;
};

// Gives each test a fresh GUIDraw at a ratio of 1, so one point is one pixel unless a test
// initialises it again.
class DragImageGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip in the base SetUp does not leave this function, so it returns here before GUIDraw
        // is touched.
        if (IsSkipped())
            return;
        GUIDraw::destroy();
        GUIDraw::init(ratio);
    }
    // googletest calls this after a skipped SetUp as well, so these calls also run when SetUp
    // never initialised GUIDraw. The base class goes last, after the shader and vertex layout are
    // unbound.
    void TearDown() override
    {
        GUIDraw::destroy();
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
    // The picture of a drag image, BGRA rows from the bottom.
    static std::vector<uint8_t> readBack(const DragPayload& payload, uint32_t& w, uint32_t& h)
    {
        // Without an image box, an image or its resource the result is empty and w and h keep the
        // caller's values. Callers therefore start them at 0 and check them before indexing.
        auto* box = dynamic_cast<ImageBox*>(payload.dragImage.get());
        EXPECT_NE(box, nullptr);
        if (!box || !box->getImage() || !box->getImage()->resource)
            return {};
        rux::Texture& t = box->getImage()->resource->getTexture();
        w = t.getDesc().width, h = t.getDesc().height;
        rux::Output output;
        EXPECT_TRUE(output.create(&t, nullptr));
        rux::Render::setOutput(&output);
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, uint16_t(w), uint16_t(h)}, 0));
        // output lives on this stack frame, so it is unbound before the function returns.
        rux::Render::setOutput(nullptr);
        return pixels;
    }
    // Rows are packed without padding: in a picture 80 wide, pixel (20, 2) starts at byte (2 x 80
    // + 20) x 4 = 720. Nothing is checked here, so p must not be empty and x and y must lie inside
    // the picture.
    static const uint8_t* at(const std::vector<uint8_t>& p, uint32_t w, uint32_t x, uint32_t y)
    {
        return &p[(size_t(y) * w + x) * 4];
    }
    float ratio = 1.0f;
};

TEST_F(DragImageGpuTest, ControlsLandAtTheirPlacesInTheUnionRightWayUp)
{
    // Two controls in a panel at (100, 50): world rectangles (110, 60)-(150, 80) and
    // (170, 70)-(190, 100); the union is 80 x 40 points from (110, 60).
    SmartReference<Control> panel(new Control());
    panel->setBounds(GUIRect(100, 50, 400, 300));
    SmartReference<TwoTone> a(new TwoTone(GUIRect(10, 10, 50, 30)));
    SmartReference<TwoTone> b(new TwoTone(GUIRect(70, 20, 90, 50), false));
    panel->add(SmartReference<Control>(a.get()));
    panel->add(SmartReference<Control>(b.get()));
    // The null in the middle is part of the count of 3 passed below, so b is reached only if the
    // null is skipped and does not end the list.
    Control* controls[] = {a.get(), nullptr, b.get()};
    DragPayload payload;
    payload.generateImageDataFromControls(controls, 3);
    ASSERT_TRUE(payload.dragImage);
    EXPECT_EQ(payload.dragImage->getBounds(), GUIRect(0, 0, 80, 40));
    EXPECT_EQ(a->getBounds(), GUIRect(10, 10, 50, 30)) << "bounds as they were";

    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> p = readBack(payload, w, h);
    ASSERT_EQ(w, 80u);
    ASSERT_EQ(h, 40u);
    const struct {
        uint32_t x, y;  // pixels from the bottom-left
        uint8_t b, g, r, a;
        const char* what;
    } cases[] = {
        {20, 2, 255, 0, 0, 255, "a's bottom half is blue at the bottom rows"},
        {20, 17, 0, 0, 255, 255, "a's top half is red higher up"},
        {70, 25, 77, 77, 77, 255, "b draws nothing: its grey backing"},
        {50, 5, 0, 0, 0, 0, "between the controls: cleared to transparent"},
        {20, 30, 0, 0, 0, 0, "above a: transparent"},
    };
    // Relative to the union's corner, a covers (0, 0)-(40, 20) with its colours meeting at y 10,
    // and b covers (60, 10)-(80, 40). The samples stay clear of these edges, and the tolerance of
    // 2 absorbs rounding.
    for (const auto& c : cases) {
        const uint8_t* px = at(p, w, c.x, c.y);
        EXPECT_NEAR(px[0], c.b, 2) << c.what;
        EXPECT_NEAR(px[1], c.g, 2) << c.what;
        EXPECT_NEAR(px[2], c.r, 2) << c.what;
        EXPECT_NEAR(px[3], c.a, 2) << c.what;
    }
}

// The drag frame shows the picture through its image box: drawn on screen it must stand
// the right way up again, whichever way the device counts the picture's rows.
TEST_F(DragImageGpuTest, TheImageBoxShowsThePictureRightWayUp)
{
    SmartReference<TwoTone> a(new TwoTone(GUIRect(0, 0, 40, 20)));
    Control* controls[] = {a.get()};
    DragPayload payload;
    payload.generateImageDataFromControls(controls, 1);
    ASSERT_TRUE(payload.dragImage);
    const float clear[4] = {0, 0, 0, 0};
    // Here the picture goes through the image box onto a second target, so the box's own handling
    // of row order is checked too.
    const std::vector<uint8_t> p = test::drawOffscreen<uint8_t>(40, 20, rux::PIXEL_FORMAT_BGRA8, clear, [&] {
        GUIDraw::beginScene(false);
        payload.dragImage->draw();
        GUIDraw::endScene();
    });
    const struct {
        uint32_t y;  // rows from the bottom
        uint8_t b, r;
        const char* what;
    } cases[] = {{3, 255, 0, "the bottom half shows blue"}, {16, 0, 255, "the top half shows red"}};
    for (const auto& c : cases) {
        const uint8_t* px = at(p, 40, 20, c.y);
        EXPECT_NEAR(px[0], c.b, 2) << c.what;
        EXPECT_NEAR(px[2], c.r, 2) << c.what;
    }
}

TEST_F(DragImageGpuTest, PixelRatioScalesThePictureNotThePoints)
{
    // SetUp initialised GUIDraw at 1, so it is taken down and set up again at 2: 30 x 10 points
    // then become 60 x 20 pixels.
    GUIDraw::destroy();
    GUIDraw::init(2.0f);
    SmartReference<TwoTone> a(new TwoTone(GUIRect(0, 0, 30, 10)));
    Control* controls[] = {a.get()};
    DragPayload payload;
    payload.generateImageDataFromControls(controls, 1);
    ASSERT_TRUE(payload.dragImage);
    EXPECT_EQ(payload.dragImage->getBounds(), GUIRect(0, 0, 30, 10));
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> p = readBack(payload, w, h);
    EXPECT_EQ(w, 60u);
    EXPECT_EQ(h, 20u);
}

TEST_F(DragImageGpuTest, NothingToDrawLeavesTheDragImage)
{
    // The test keeps its own reference, so the pointer comparison at the end cannot match a new
    // control at a reused address.
    SmartReference<Control> previous(new Control());
    DragPayload payload;
    payload.dragImage = previous;
    // The same payload goes through a null array, an array of nulls, a control of zero area and a
    // count of 0. One check at the end is enough, since a new image from any of them would replace
    // previous.
    payload.generateImageDataFromControls(nullptr, 2);
    Control* none[] = {nullptr, nullptr};
    payload.generateImageDataFromControls(none, 2);
    SmartReference<TwoTone> empty(new TwoTone(GUIRect(5, 5, 5, 5)));
    Control* flat[] = {empty.get()};
    payload.generateImageDataFromControls(flat, 1);
    payload.generateImageDataFromControls(flat, 0);
    EXPECT_EQ(payload.dragImage.get(), previous.get());
}

}  // namespace
}  // namespace qorv
