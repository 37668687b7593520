// The drawing layer on the device: seven fill shaders built from the sources below, a
// static buffer of corner indices, and the rectangles themselves as a constant array
// ("uRects", eight four-float vectors per rectangle) so that a batch needs no vertex
// upload.
#include "gui/GUIDraw.h"

#include "core/Log.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/Shader.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"

#include <string>

namespace qorv {

namespace {

using namespace rux::literals;

// The array size must match kMaxRects times the eight vectors of a GUIRect. Each corner takes two
// vectors, position with texture coordinate and then colour: corner index 6 reads vectors 12 and
// 13, the third corner of the second rectangle.
const char* kFillVertex = R"(
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform vec4 uRects[16*8];
BEGIN_PARAMS
    INPUT0(float, vAttribIndex)
    OUTPUT0(vec2, fTexCoord)
    OUTPUT1(vec4, fColor)
END_PARAMS
{
    vec4 pos = uRects[ int(vAttribIndex)*2 ];
    fTexCoord = pos.zw;
    pos.zw = vec2( 0.0, 1.0 );
    fColor = uRects[ int(vAttribIndex)*2 + 1 ];
    OUT_POSITION = mul( uViewProjection, mul( uModel, pos ) );
}
)";

// The pixel stages share their body; SAMPLE is the texture read of the mode and
// POST what follows the channel switch.
std::string fillPixel(const char* declare, const char* sample, const char* grayDefault, bool srgb)
{
    std::string s = declare;
    s += R"(
uniform int uChannel;
uniform float uZCoordinate;
uniform float uMipLod;
BEGIN_PARAMS
    INPUT0(vec2, fTexCoord)
    INPUT1(vec4, fColor)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 c = )";
    s += sample;
    s += R"( * fColor;
    if (uChannel == 0) c = vec4(c.x, c.x, c.x, 1.0);
    else if (uChannel == 1) c = vec4(c.y, c.y, c.y, 1.0);
    else if (uChannel == 2) c = vec4(c.z, c.z, c.z, 1.0);
    else if (uChannel == 3) c = vec4(c.w, c.w, c.w, 1.0);
    else if (uChannel == 4) c = vec4(c.x, c.y, c.z, 1.0);
    )";
    // The gray replacement comes after the channel switch and applies when no channel was
    // selected, so a selected channel wins.
    s += grayDefault;
    // The power curve comes last and touches the three colour components; alpha is left linear.
    if (srgb)
        s += "\n    c.x = pow( c.x, 2.2 );\n    c.y = pow( c.y, 2.2 );\n    c.z = pow( c.z, 2.2 );";
    s += "\n    OUT_COLOR0 = c;\n}\n";
    return s;
}

// The pieces that differ between fill modes; fillPixel joins them into one pixel shader.
struct ModeSource {
    const char* debugName;
    const char* declare;
    const char* sample;
    const char* grayDefault;
    bool srgb;
};

// The order must follow FillMode, because init compiles entry i into shader i and begin picks the
// shader by mode. The cube entry turns texture coordinates into angles, u over a full turn and v
// from pole to pole: (0.5, 0.5) gives both angles 0 and so the direction (1, 0, 0).
const ModeSource kModes[GUIDraw::kFillModeCount] = {
    {"Standard fill shader", "USE_TEXTURE2D(tTexture);", "texture2D( tTexture, fTexCoord )", "", false},
    {"sRGB fill shader", "USE_TEXTURE2D(tTexture);", "texture2D( tTexture, fTexCoord )", "", true},
    {"Gray fill shader", "USE_TEXTURE2D(tTexture);", "texture2D( tTexture, fTexCoord )",
     "if (uChannel < 0 || uChannel > 4) c = vec4(c.x, c.x, c.x, c.w);", false},
    {"sRGB gray fill shader", "USE_TEXTURE2D(tTexture);", "texture2D( tTexture, fTexCoord )",
     "if (uChannel < 0 || uChannel > 4) c = vec4(c.x, c.x, c.x, c.w);", true},
    {"Gray/alpha fill shader", "USE_TEXTURE2D(tTexture);", "texture2D( tTexture, fTexCoord ).xxxy", "", false},
    {"Lat/Long shader", "USE_TEXTURECUBE(tTexture);",
     "textureCube( tTexture, vec3(cos(3.14159265 * fTexCoord.y - 1.5707963) * cos(6.2831853 * fTexCoord.x - "
     "3.14159265), sin(3.14159265 * fTexCoord.y - 1.5707963), cos(3.14159265 * fTexCoord.y - 1.5707963) * "
     "sin(6.2831853 * fTexCoord.x - 3.14159265)) )",
     "", false},
    {"3D texture shader", "USE_TEXTURE3D(tTexture);",
     "texture3DLod( tTexture, vec3(fTexCoord, uZCoordinate), uMipLod )", "", false},
};

// Owns the device objects of the fill shaders. init creates them, beginScene installs the states,
// and begin decides whether the following drawRects calls draw at all.
class DeviceBackend final : public GUIDrawBackend {
public:
    bool init() override;
    void destroy() override;
    void beginScene() override;
    void endScene() override;
    void setBlend(int mode) override;
    rux::Rect getViewRect() const override { return rux::Render::getViewRect(); }
    rux::Rect getScissor() const override { return rux::Render::getScissorRect(); }
    void setScissor(const rux::Rect& rect) override { rux::Render::setScissorRect(rect); }
    void begin(const GUITexture* texture, int mode, int channel, float zCoordinate, float mipLod) override;
    void drawRects(const GUIRect* rects, int count) override;

private:
    rux::Shader mShaders[GUIDraw::kFillModeCount];
    rux::Texture mWhite;
    rux::Buffer mCorners;
    rux::VertexLayout mLayout;
    rux::BlendState mPremultiplied, mStraight, mOpaque;
    rux::DepthStencilState mDepth;
    rux::RasterState mRaster;
    bool mSkip = false;  // the batch has no texture its shader can read
    bool mCreated = false;
};

bool DeviceBackend::init()
{
    // Without a renderer this reports failure, upon which GUIDraw::init falls back to the
    // recorder.
    if (!rux::Render::getInitialized())
        return false;
    for (int i = 0; i < GUIDraw::kFillModeCount; ++i) {
        const ModeSource& m = kModes[i];
        const std::string pixel = fillPixel(m.declare, m.sample, m.grayDefault, m.srgb);
        if (!mShaders[i].create(kFillVertex, pixel.c_str())) {
            Log::error("GUIDraw::init - !%s", m.debugName);
            // Releases the shaders built so far, so a failed init leaves nothing half made.
            destroy();
            return false;
        }
    }
    rux::TextureDesc white;
    white.width = white.height = 1;
    white.format = rux::PIXEL_FORMAT_RGBA8;
    white.global = false;
    // Multiplying by white leaves the vertex colour unchanged, so untextured rectangles use the
    // same shaders as textured ones.
    const uint8_t texel[4] = {255, 255, 255, 255};
    float corners[GUIDraw::kMaxRects * 6];
    // Two triangles per rectangle, sharing the diagonal from corner 0 to corner 2.
    const int k[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < GUIDraw::kMaxRects * 6; ++i)
        corners[i] = float(4 * (i / 6) + k[i % 6]) + 0.001f;
    rux::BufferDesc buffer;
    buffer.size = sizeof(corners);
    buffer.data = corners;
    rux::VertexLayoutDesc layout;
    rux::BlendStateDesc premultiplied;
    premultiplied.blendEnable = 1;
    premultiplied.srcColor = rux::BLEND_ONE;
    premultiplied.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    premultiplied.srcAlpha = rux::BLEND_ONE;
    premultiplied.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    rux::BlendStateDesc straight = premultiplied;
    // Straight alpha multiplies the source colour by its alpha while blending; the alpha channel
    // itself keeps the premultiplied factors.
    straight.srcColor = rux::BLEND_SRC_ALPHA;
    rux::DepthStencilStateDesc depth;
    depth.depthTest = 0;
    depth.depthWrite = 0;
    depth.depthTestFunc = rux::COMPARE_ALWAYS;
    rux::RasterStateDesc raster;
    raster.cullMode = 0;
    // The scissor stack has an effect on drawing through this state, which beginScene pushes.
    raster.scissorEnable = 1;
    // The chain stops at the first failure. The corner buffer comes before the layout that refers
    // to it.
    const bool ok = mWhite.create(white, texel) && mCorners.create(buffer) &&
                    layout.add(0, rux::VERTEX_FORMAT_FLOAT, 0) && mLayout.create(layout, &mCorners) &&
                    mPremultiplied.create(premultiplied) && mStraight.create(straight) &&
                    mOpaque.create(rux::BlendStateDesc()) && mDepth.create(depth) && mRaster.create(raster);
    if (!ok) {
        Log::error("GUIDraw::init - the white texture, corner buffer or states could not be created");
        destroy();
        return false;
    }
    mCreated = true;
    return true;
}

// Also serves as the cleanup for a failed init. Clearing mCreated makes a later begin skip its
// batch instead of binding destroyed shaders.
void DeviceBackend::destroy()
{
    for (rux::Shader& shader : mShaders)
        shader.destroy();
    mLayout.destroy();
    mCorners.destroy();
    mWhite.destroy();
    mPremultiplied.destroy();
    mStraight.destroy();
    mOpaque.destroy();
    mDepth.destroy();
    mRaster.destroy();
    mCreated = false;
}

// The three pushes are paired with the three pops in endScene, so the renderer gets its own states
// back after the GUI.
void DeviceBackend::beginScene()
{
    rux::Render::pushBlendState(&mPremultiplied);
    rux::Render::pushDepthStencilState(&mDepth);
    rux::Render::pushRasterState(&mRaster);
    rux::Render::setVertexLayout(&mLayout);
}

void DeviceBackend::endScene()
{
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
}

// Sets the blend state without pushing, so it can be called many times in a scene and the single
// pop in endScene still balances.
void DeviceBackend::setBlend(int mode)
{
    rux::Render::setBlendState(mode == GUIDraw::BlendPremultiplied ? &mPremultiplied
                               : mode == GUIDraw::BlendStraight    ? &mStraight
                                                                   : &mOpaque);
}

void DeviceBackend::begin(const GUITexture* texture, int mode, int channel, float zCoordinate, float mipLod)
{
    // An unknown mode draws as the standard fill rather than indexing outside the shader array.
    if (mode < 0 || mode >= GUIDraw::kFillModeCount)
        mode = GUIDraw::FillStandard;
    const rux::Texture* bound = texture && texture->texture ? texture->texture : nullptr;
    // Only the 2D modes can fall back to the white texel.
    mSkip = !mCreated || (!bound && mode >= GUIDraw::FillLatLong);
    if (mSkip)
        return;
    rux::Render::setVertexLayout(&mLayout);
    rux::Render::setShader(&mShaders[mode]);
    // The matrices are read here, so a transform changed after begin does not affect the batch,
    // even when it is flushed in several draws.
    rux::Render::setParam44f("uModel"_sp, rux::Mat::getModel());
    rux::Render::setParam44f("uViewProjection"_sp, rux::Mat::getViewProj());
    rux::Render::setParamTex("tTexture"_sp, bound ? bound : &mWhite);
    rux::Render::setParam1i("uChannel"_sp, channel);
    rux::Render::setParam1f("uZCoordinate"_sp, zCoordinate);
    rux::Render::setParam1f("uMipLod"_sp, mipLod);
}

void DeviceBackend::drawRects(const GUIRect* rects, int count)
{
    if (mSkip || count <= 0)
        return;
    // The rectangles are contiguous 128-byte records (GUIRect).
    rux::Render::setParam4f("uRects"_sp, reinterpret_cast<const float*>(rects), uint32_t(count) * 8u);
    // Six corner indices per rectangle: 3 rectangles upload 24 vectors and draw 18 vertices from
    // the start of the corner buffer.
    rux::Render::draw(uint32_t(count) * 6u, 0);
}

}  // namespace

std::unique_ptr<GUIDrawBackend> createDeviceGUIDrawBackend() { return std::make_unique<DeviceBackend>(); }

}  // namespace qorv
