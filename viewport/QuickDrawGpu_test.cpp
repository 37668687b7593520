// The drawer on the device: figures drawn into images (annotation) and offscreen targets,
// read back and checked pixel by pixel; the polygon drawer's masks.
#include "viewport/QuickDraw.h"

#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"
#include "viewport/PolyDrawer.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>

namespace qorv {
namespace {

class QuickDrawGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
};

// An RGBA8 image of width x height filled with one colour, rows top first.
SmartReference<Image> filledImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    SmartReference<Image> image(new Image(ImageDesc(width, height, ImageFormat::RGBA8)));
    uint8_t* p = image->getData();
    for (uint32_t i = 0; i < width * height; ++i) {
        p[4 * i + 0] = r;
        p[4 * i + 1] = g;
        p[4 * i + 2] = b;
        p[4 * i + 3] = 255;
    }
    return image;
}

// Writes a PNG (the writer takes BGRA8 pictures).
bool writePng(Image* image, const std::string& path)
{
    SmartReference<Image> bgra = ImageEditor::convertPixelFormat(image, ImageFormat::BGRA8);
    return bgra && ImageLoader::writeFile(bgra.get(), path.c_str());
}

// Pixel (x, y) of an image, y counted from the top row.
const uint8_t* at(const Image& image, int x, int y) { return image.getData() + (size_t(y) * image.getWidth() + x) * 4; }

bool isYellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }
bool isBackground(const uint8_t* p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; }

TEST_F(QuickDrawGpuTest, AnnotationDrawsSegmentsLoopsAndCirclesIntoTheImage)
{
    rux::TextureDesc d;
    d.width = 8;
    d.height = 8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture screen;
    ASSERT_TRUE(screen.create(d));
    rux::Output screenOutput;
    ASSERT_TRUE(screenOutput.create(&screen, nullptr));
    rux::Render::setOutput(&screenOutput);

    SmartReference<Image> image = filledImage(100, 50, 0, 0, 0);
    // A marker in the top-left corner must come back where it was.
    image->getData()[0] = 200;
    {
        QuickDraw draw(QuickDraw::Raster, 3.0f);
        draw.annotateImage(image, false);
        ASSERT_TRUE(draw.isAnnotating());
        EXPECT_EQ(1.0f, draw.getUIScale());
        draw.begin(QuickDraw::Lines);
        draw.vertex(10, 40, 0);  // upper segment: y 40 of 50 from the bottom
        draw.vertex(40, 40, 0);
        draw.vertex(10, 10, 0);  // lower segment
        draw.vertex(40, 10, 0);
        draw.end();
        draw.begin(QuickDraw::LineLoop);
        draw.vertex(60, 10, 0);
        draw.vertex(90, 10, 0);
        draw.vertex(90, 40, 0);
        draw.vertex(60, 40, 0);
        draw.end();
        draw.endAnnotation();
        EXPECT_FALSE(draw.isAnnotating());
    }
    EXPECT_EQ(rux::Render::getOutput(), &screenOutput);
    EXPECT_EQ(200, at(*image, 0, 0)[0]) << "the image came back flipped";
    // Rows are top first: y = 40 from the bottom is row 9.
    EXPECT_TRUE(isYellow(at(*image, 25, 9)));
    EXPECT_TRUE(isYellow(at(*image, 25, 39)));
    EXPECT_TRUE(isBackground(at(*image, 25, 24)));
    EXPECT_TRUE(isBackground(at(*image, 5, 9)));
    // The loop is closed: its left side (x = 60) runs from row 9 to row 39.
    EXPECT_TRUE(isYellow(at(*image, 60, 25)));
    EXPECT_TRUE(isYellow(at(*image, 90, 25)));
    EXPECT_TRUE(isBackground(at(*image, 75, 25)));
    EXPECT_EQ(ImageFormat::RGBA8, image->getFormat());

    // The same picture as a reader outside the program sees it: the centres of the
    // yellow runs of column 25 and of row 25 (two-pixel lines), top row first.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    const std::string png = home + "/annotated.png";
    ASSERT_TRUE(writePng(image.get(), png));
    int status = -1;
    const std::string runs = testing::runTool({"/usr/bin/python3", "-c",
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "def runs(cells):\n"
        "    out, start = [], None\n"
        "    for i, (r, g, b) in enumerate(cells + [(0, 0, 0)]):\n"
        "        y = r > 200 and g > 200 and b < 60\n"
        "        if y and start is None: start = i\n"
        "        if not y and start is not None: out.append((start + i - 1) / 2); start = None\n"
        "    return out\n"
        "print(im.size, runs([im.getpixel((25, y)) for y in range(im.size[1])]),"
        " runs([im.getpixel((x, 25)) for x in range(im.size[0])]))\n", png},
        &status);
    if (status == 0)
        EXPECT_EQ("(100, 50) [9.5, 39.5] [59.5, 89.5]\n", runs);
    else
        ADD_FAILURE() << "Pillow is missing (scripts/install-deps.sh installs it): " << runs;

    // A one-segment circle is drawn as a triangle outline: its rim points at 60, 180
    // and 300 degrees less half a segment, so the vertical left edge sits at x = cx - r.
    SmartReference<Image> circle = filledImage(100, 50, 0, 0, 0);
    {
        QuickDraw draw(QuickDraw::Raster);
        draw.annotateImage(circle, false);
        draw.lineWidth = 1.0f;
        draw.drawXYCircle(50, 25, 20, 1, false);
        draw.endAnnotation();
    }
    EXPECT_TRUE(isYellow(at(*circle, 30, 25)));      // the left edge of the triangle
    EXPECT_TRUE(isBackground(at(*circle, 50, 25)));  // inside the outline
    EXPECT_TRUE(isBackground(at(*circle, 70, 25)));  // a circle would pass here
}

TEST_F(QuickDrawGpuTest, TextWithTwoColoursGetsAShadowOneUnitRightAndDown)
{
    SmartReference<Image> plain = filledImage(100, 50, 128, 128, 128);
    SmartReference<Image> shadowed = filledImage(100, 50, 128, 128, 128);
    for (Image* image : {plain.get(), shadowed.get()}) {
        QuickDraw draw(QuickDraw::Raster);
        draw.annotateImage(SmartReference<Image>(image), false);
        draw.setFontSize(24.0f);
        if (image == shadowed.get())
            draw.setDualColor(0, 1.0f);  // white over black
        else
            draw.setColor(1, 1, 1, 1);
        draw.drawText(10, 15, "Il");
        draw.endAnnotation();
    }
    // Where the plain text is white, the shadowed text is white too; black appears only
    // in the shadowed image, and every black pixel is the white one moved by (+1, +1)
    // in image rows (one right, one down).
    int white = 0, black = 0, shifted = 0;
    for (int y = 1; y < 50; ++y)
        for (int x = 1; x < 100; ++x) {
            const uint8_t* p = at(*plain, x, y);
            const uint8_t* s = at(*shadowed, x, y);
            if (p[0] > 200)
                ++white;
            if (s[0] < 60 && s[1] < 60 && s[2] < 60) {
                ++black;
                if (at(*plain, x - 1, y - 1)[0] > 100)
                    ++shifted;
            }
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 5);
    EXPECT_GE(shifted * 10, black * 8);
    if (::testing::Test::HasFailure()) {
        const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
        writePng(plain.get(), home + "/text_plain.png");
        writePng(shadowed.get(), home + "/text_shadowed.png");
    }
}

// Draws with `scene` into a width x height RGBA8 target and reads it back (row 0 at the bottom).
std::vector<uint8_t> render(uint16_t width, uint16_t height, const std::function<void()>& scene)
{
    return test::readbackRender(width, height, scene);
}

int litRowsInColumn(const std::vector<uint8_t>& pixels, int width, int height, int x)
{
    int lit = 0;
    for (int y = 0; y < height; ++y)
        lit += test::readbackPixel(pixels, width, x, y)[0] > 128 ? 1 : 0;
    return lit;
}

TEST_F(QuickDrawGpuTest, LineWidthsArePointsTimesScaleExceptInPixelSpace)
{
    for (QuickDraw::Space space : {QuickDraw::Raster, QuickDraw::Pixel}) {
        SCOPED_TRACE(space);
        const std::vector<uint8_t> pixels = render(64, 64, [space] {
            QuickDraw draw(space, 2.0f);
            draw.lineWidth = 4.0f;
            draw.begin(QuickDraw::Lines);
            draw.vertex(0, 16, 0);
            draw.vertex(32, 16, 0);
            draw.end();
        });
        EXPECT_EQ(space == QuickDraw::Pixel ? 4 : 8, litRowsInColumn(pixels, 64, 64, 10));
    }
}

TEST_F(QuickDrawGpuTest, StripsJoinTheirSegmentsWithoutAGap)
{
    const std::vector<uint8_t> pixels = render(48, 48, [] {
        QuickDraw draw(QuickDraw::Pixel, 1.0f);
        draw.lineWidth = 4.0f;
        draw.depthMode = 0;
        draw.begin(QuickDraw::LineStrip);
        draw.vertex(8, 8, 0);
        draw.vertex(40, 8, 0);
        draw.vertex(40, 40, 0);
        draw.end();
    });
    auto lit = [&pixels](int x, int y) { return test::readbackPixel(pixels, 48, x, y)[0] > 128; };
    // The outer corner of the turn at (40, 8): covered only when the two quads are mitred.
    EXPECT_TRUE(lit(41, 6));
    EXPECT_TRUE(lit(20, 8));
    EXPECT_TRUE(lit(40, 20));
    EXPECT_FALSE(lit(20, 20));
    EXPECT_FALSE(lit(44, 3));
}

// The same figures drawn as each bracket ends and kept then drawn together: the kept
// ones go up in fewer draws (neighbours of one kind, texture and width share one), and
// the picture is the same to the bit, overlaps blended in the same order included.
TEST_F(QuickDrawGpuTest, KeptFiguresDrawnTogetherMatchFiguresDrawnOneByOne)
{
    int calls[2] = {0, 0};
    std::vector<uint8_t> pixels[2];
    for (int deferred = 0; deferred < 2; ++deferred) {
        pixels[deferred] = render(64, 64, [deferred, &calls] {
            QuickDraw draw(QuickDraw::Pixel, 1.0f);
            draw.deferred = deferred != 0;
            draw.depthMode = 0;
            draw.setDrawCallback([deferred, &calls] { ++calls[deferred]; });
            auto figure = [&draw](QuickDraw::ImmediateType kind, float width, const vec4& c,
                                  std::initializer_list<float> xy) {
                draw.lineWidth = width;
                draw.color4(c);
                draw.begin(kind);
                for (auto p = xy.begin(); p + 1 < xy.end(); p += 2)
                    draw.vertex(p[0], p[1], 0.0f);
                draw.end();
            };
            const vec4 red(1, 0, 0, 0.6f), green(0, 1, 0, 0.6f), blue(0, 0, 1, 0.6f), white(1, 1, 1, 0.5f);
            figure(QuickDraw::Lines, 3, red, {4, 10, 60, 10});        // batch 1
            figure(QuickDraw::Lines, 3, red, {4, 12});                 // nothing to draw
            figure(QuickDraw::Lines, 3, green, {10, 4, 10, 60});      // batch 1, over red
            figure(QuickDraw::Lines, 5, blue, {4, 20, 60, 20});       // 2: another width
            figure(QuickDraw::LineStrip, 5, green, {20, 30, 50, 30, 50, 55});  // 3
            figure(QuickDraw::Triangles, 1, white, {30, 40, 60, 40, 45, 60, 0, 0});  // 4: a partial last
            figure(QuickDraw::Quads, 1, red, {2, 40, 24, 40, 24, 58, 2, 58});  // 5: after the partial one
            figure(QuickDraw::Triangles, 1, blue, {10, 35, 40, 50, 10, 62});   // 5, over the quad
            figure(QuickDraw::Points, 4, white, {40, 5, 50, 5});               // 6
            figure(QuickDraw::Lines, 3, blue, {30, 2, 62, 30});                // 7: not a neighbour of 1
            if (draw.deferred) {
                EXPECT_EQ(calls[1], 0);
                draw.drawDeferred();
            }
        });
    }
    EXPECT_EQ(calls[0], 9);
    EXPECT_EQ(calls[1], 7);
    size_t lit = 0;
    for (size_t i = 0; i < pixels[0].size(); i += 4)
        lit += pixels[0][i] + pixels[0][i + 1] + pixels[0][i + 2] > 0 ? 1 : 0;
    EXPECT_GT(lit, 500u);
    EXPECT_TRUE(pixels[0] == pixels[1]) << "kept figures drew another picture";
}

TEST_F(QuickDrawGpuTest, ConversionsAndFiguresThatDrawNothing)
{
    render(100, 200, [] {
        QuickDraw top(QuickDraw::RasterTopDown, 1.0f);
        EXPECT_EQ(vec4(10, 200, 0, 1), top.toPixelSpace(vec4(10, 0, 0, 0)));
        QuickDraw aspect(QuickDraw::Aspect, 1.0f);
        EXPECT_EQ(vec4(50, 100, 0, 1), aspect.toPixelSpace(vec4(0, 0, 0, 0)));
        EXPECT_EQ(10.0f, top.plotRay(vec4(0, 0, 0, 1), vec4(3, 0, 0, 0), 10).x);
        EXPECT_EQ(-10.0f, top.plotRay(vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), 10).y);
    });
    const std::vector<uint8_t> pixels = render(32, 32, [] {
        QuickDraw draw(QuickDraw::Pixel, 1.0f);
        draw.lineWidth = 8.0f;
        draw.begin(QuickDraw::PointSprites);  // no texture: skipped
        draw.vertex(16, 16, 0);
        draw.end();
    });
    EXPECT_EQ(0, litRowsInColumn(pixels, 32, 32, 16));
    const std::vector<uint8_t> point = render(32, 32, [] {
        QuickDraw draw(QuickDraw::Pixel, 1.0f);
        draw.lineWidth = 8.0f;
        draw.begin(QuickDraw::Points);
        draw.vertex(16, 16, 0);
        draw.end();
    });
    EXPECT_GE(litRowsInColumn(point, 32, 32, 16), 7);
}

double sumR(const Image& image, int bytesPerChannel)
{
    double sum = 0.0;
    const uint32_t count = image.getWidth() * image.getHeight();
    const uint32_t stride = uint32_t(image.getDataSize() / count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = image.getData() + size_t(i) * stride;
        if (bytesPerChannel == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            sum += v / 65535.0;
        } else {
            sum += p[0] / 255.0;
        }
    }
    return sum;
}

TEST_F(QuickDrawGpuTest, PolygonMasksSharpAndBlurredCoverTheOutlineArea)
{
    PolyDrawer poly;
    for (const vec4& p : {vec4(16, 16, 0, 0), vec4(48, 16, 0, 0), vec4(48, 48, 0, 0), vec4(16, 48, 0, 0)})
        poly.addPoint(p);
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    SmartReference<TextureResource> sharp = poly.drawPolygonToBuffer(nullptr, 64, 64, 0.0f, desc);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(64, sharp->getDesc().width);
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA8, sharp->getDesc().format);
    SmartReference<Image> sharpImage = LayerPaintSupport::downloadTexture(sharp.get(), false);
    ASSERT_TRUE(sharpImage);
    EXPECT_NEAR(1024.0, sumR(*sharpImage, 1), 10.24);

    SmartReference<TextureResource> soft = poly.drawPolygonToBuffer(nullptr, 64, 64, 3.0f, desc);
    ASSERT_TRUE(soft);
    EXPECT_EQ(70, soft->getDesc().width);
    EXPECT_EQ(70, soft->getDesc().height);
    EXPECT_EQ(rux::PIXEL_FORMAT_R16, soft->getDesc().format);
    SmartReference<Image> softImage = LayerPaintSupport::downloadTexture(soft.get(), false);
    ASSERT_TRUE(softImage);
    EXPECT_NEAR(1024.0, sumR(*softImage, 2), 10.24);

    // The radius is capped, so an absurd one still gives a bounded texture.
    SmartReference<TextureResource> capped = poly.drawPolygonToBuffer(nullptr, 8, 8, 1e6f, desc);
    ASSERT_TRUE(capped);
    EXPECT_EQ(8 + 2 * 64, capped->getDesc().width);
}


// A 32 x 16 texture of double-resolution interface art: 16 x 8 points.
SmartReference<TextureResource> spriteTexture()
{
    SmartReference<Image> image = filledImage(32, 16, 255, 255, 255);
    rux::TextureDesc desc;
    desc.width = 32;
    desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.global = false;
    return TextureResource::create(desc, image, GUITexture::kDoubleResolution, 0);
}

// The lit bounding box of a read-back (x0, y0, x1, y1 inclusive, rows from the bottom).
std::array<int, 4> litBox(const std::vector<uint8_t>& pixels, int width, int height)
{
    std::array<int, 4> box = {width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (test::readbackPixel(pixels, width, x, y)[0] > 128) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
    return box;
}

TEST_F(QuickDrawGpuTest, SpritesAreSizedInPointsAndTurnCounterClockwise)
{
    SmartReference<TextureResource> sprite = spriteTexture();
    ASSERT_TRUE(sprite);
    struct Case {
        float angle;
        int w, h;
    };
    for (const Case c : {Case{0, 32, 16}, Case{90, 16, 32}}) {
        SCOPED_TRACE(c.angle);
        const std::vector<uint8_t> pixels = render(64, 64, [&] {
            QuickDraw draw(QuickDraw::Raster, 1.0f);
            draw.drawSprite(vec4(32, 32, 0, 1), sprite, false, c.angle, 2.0f);
            EXPECT_FALSE(draw.texture);
            EXPECT_EQ(0.0f, draw.texCoord[0]);
            EXPECT_EQ(1.0f, draw.texCoord[1]);
        });
        const std::array<int, 4> box = litBox(pixels, 64, 64);
        EXPECT_NEAR(c.w, box[2] - box[0] + 1, 1);
        EXPECT_NEAR(c.h, box[3] - box[1] + 1, 1);
    }
    QuickDraw deferred(QuickDraw::Raster, 1.0f);
    deferred.deferred = true;
    deferred.drawSprite(vec4(0, 0, 0, 1), sprite, true, 0.0f, 1.0f);
    EXPECT_EQ(1u, deferred.deferredFigures.size());
    deferred.drawSprite(vec4(0, 0, 0, 1), nullptr, true, 0.0f, 1.0f);
    EXPECT_EQ(1u, deferred.deferredFigures.size());
}

TEST_F(QuickDrawGpuTest, AnnotationRefusesImagesItCannotTarget)
{
    testing::LogCapture log;
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    // Wider than a texture can be: refused rather than cut to 16 bits.
    draw.annotateImage(SmartReference<Image>(new Image(ImageDesc(70000, 1, ImageFormat::RGBA8))), false);
    EXPECT_FALSE(draw.isAnnotating());
    EXPECT_FALSE(draw.annotationImage);
    EXPECT_TRUE(log.contains("Attempting to annotate invalid image"));
    draw.endAnnotation();  // nothing to end
    // A null image ends an annotation without copying anything back.
    SmartReference<Image> image = filledImage(4, 4, 9, 9, 9);
    draw.annotateImage(image, false);
    ASSERT_TRUE(draw.isAnnotating());
    draw.annotateImage(nullptr, false);
    EXPECT_FALSE(draw.isAnnotating());
    EXPECT_EQ(9, image->getData()[0]);
}

TEST_F(QuickDrawGpuTest, ColourProcessorsGetTheirOwnTriangleProgramOnce)
{
    testing::LogCapture log(false);
    const std::vector<uint8_t> pixels = render(16, 16, [] {
        for (int i = 0; i < 2; ++i) {
            QuickDraw draw(QuickDraw::Pixel, 1.0f);
            draw.setColorProcessor("quickTestProcessor");
            draw.setColor(1, 1, 1, 1);
            draw.drawXYRect(0, 0, 16, 16, true);
        }
    });
    EXPECT_GT(pixels[0], 200);
    const std::string text = log.text();
    const std::string line = "Creating Quickdraw permutation for quickTestProcessor";
    const size_t first = text.find(line);
    if (first != std::string::npos) {  // info lines are kept only at a raised verbosity
        EXPECT_EQ(std::string::npos, text.find(line, first + 1));
    }
}

TEST_F(QuickDrawGpuTest, TextAlignsToItsPoint)
{
    for (int align : {0, 1, 2}) {
        SCOPED_TRACE(align);
        const std::vector<uint8_t> pixels = render(128, 32, [align] {
            QuickDraw draw(QuickDraw::Raster, 1.0f);
            draw.textAlign = align;
            draw.setFontSize(16.0f);
            draw.setColor(1, 1, 1, 1);
            draw.drawText(64, 8, "IIII");
        });
        const std::array<int, 4> box = litBox(pixels, 128, 32);
        ASSERT_GE(box[2], 0);
        if (align == 0) {
            EXPECT_GE(box[0], 63);
        }
        if (align == 2) {
            EXPECT_LE(box[2], 65);
        }
        if (align == 1) {
            EXPECT_NEAR(64.0, (box[0] + box[2]) / 2.0, 3.0);
        }
    }
}

TEST_F(QuickDrawGpuTest, PlaneGridDrawsBorderAndCellLines)
{
    const std::vector<uint8_t> pixels = render(64, 64, [] {
        QuickDraw draw(QuickDraw::Raster, 1.0f);
        QuickDraw::PlaneGridParams grid;
        grid.rectMin[0] = grid.rectMin[1] = 8.0f;
        grid.rectMax[0] = grid.rectMax[1] = 56.0f;
        grid.cellCount = 4;
        grid.cellSize = 12.0f;
        grid.widthA = 2.0f;
        grid.lineWidth = 3.0f;
        grid.colorA = vec4(1, 1, 1, 1);
        grid.colorB = vec4(0, 0, 1, 1);
        draw.depthMode = 3;  // the grid draws without a depth test in this mode
        draw.drawGrid(grid);
    });
    auto px = [&pixels](int x, int y) { return pixels.data() + (size_t(y) * 64 + x) * 4; };
    EXPECT_GT(px(32, 9)[2], 200);    // border, blue
    EXPECT_LT(px(32, 9)[0], 60);
    EXPECT_GT(px(20, 30)[0], 200);   // a cell line, white
    EXPECT_LT(px(26, 26)[2], 30);    // inside a cell: the background
    EXPECT_LT(px(4, 4)[2], 30);      // outside the rectangle
}

// Figures and the grid are triangle lists, whatever primitive type another drawer left
// set on the device (the symmetry overlay's wireframe lines, for one): drawn after
// lines, a strip or points and a finished frame, the picture is the same.
TEST_F(QuickDrawGpuTest, FiguresAndTheGridDrawTrianglesWhateverPrimitiveWasLeftSet)
{
    const auto scene = [] {
        QuickDraw draw(QuickDraw::Raster, 1.0f);
        draw.depthMode = 0;
        draw.color4(vec4(1, 0, 0, 1));
        draw.drawXYRect(8, 8, 16, 16, true);
        QuickDraw::PlaneGridParams grid;
        grid.rectMin[0] = 32.0f, grid.rectMin[1] = 32.0f;
        grid.rectMax[0] = grid.rectMax[1] = 56.0f;
        grid.cellCount = 2;
        grid.cellSize = 12.0f;
        grid.colorA = grid.colorB = vec4(0, 0, 1, 1);
        draw.depthMode = 3;
        draw.drawGrid(grid);
    };
    const std::vector<uint8_t> expected = render(64, 64, scene);
    ASSERT_GT(test::readbackPixel(expected, 64, 16, 16)[0], 200) << "the filled square";
    ASSERT_GT(test::readbackPixel(expected, 64, 44, 33)[2], 200) << "the grid's border";
    const struct {
        const char* name;
        uint8_t primitive;
    } leftovers[] = {{"lines", rux::PRIMITIVE_LINES},
                     {"line strip", rux::PRIMITIVE_LINE_STRIP},
                     {"points", rux::PRIMITIVE_POINTS}};
    for (const auto& left : leftovers) {
        SCOPED_TRACE(left.name);
        rux::Render::setPrimitiveType(left.primitive);
        rux::Render::finish();
        const std::vector<uint8_t> got = render(64, 64, scene);
        ASSERT_EQ(got.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0u);
    }
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
}

}  // namespace
}  // namespace qorv
