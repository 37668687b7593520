#pragma once

// The post render chain: turns a finished HDR scene image and a camera's post-effect
// settings into the displayed picture. One full-screen pass does nearly everything; its
// shader permutation follows the settings. Bloom, the crop blit and the dirt sprites are
// separate passes; clarity runs the local Laplacian filter on the input first.

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>

namespace qorv {

class LocalLaplacianFilter;
class PostEffect;
class ShaderResource;
class TextureResource;
struct ShaderResourceDesc;

struct PostRenderOptions {
    // A rendered picture: its first row is its top when the device's texture origin is
    // at the top left (as rendering leaves it). Null: present does nothing.
    rux::Texture* input = nullptr;
    rux::Output* output = nullptr;
    uint32_t outputX = 0, outputY = 0;
    uint32_t outputWidth = 0, outputHeight = 0;
    float quad[4] = {-1, 1, -1, 1};  // x0, x1, y0, y1 in clip space
    float viewScale[2] = {1, 1};     // carried for callers; the chain does not read it
    float cropX = 1, cropY = 1;      // the processed picture covers this much of the quad
    bool opaqueOutput = false;
    bool dither = false;
};

// The random choices of one frame, all from filmGrainSeed: the same seed gives the same
// grain placement and dirt sprites.
namespace postrandom {

inline constexpr int kDirtSprites = 128;  // sprites in the atlas
inline constexpr int kMaxDirt = 87;       // drawn at most per frame
inline constexpr int kDirtSlots = 88;     // entries of the sprite buffers

// The minimal-standard generator (48271, modulus 2^31 - 1).
class MinStd {
public:
    explicit MinStd(uint32_t seed);
    uint32_t next();
    // Uniform in 0..range - 1 by rejection on the low bits (range >= 1).
    uint32_t uniform(uint32_t range);

private:
    uint32_t mState;
};

// The permutation of the 128 sprites: forward Fisher-Yates driven by MinStd.
void dirtPermutation(uint32_t seed, int out[kDirtSprites]);

// The other generator: state x 214013 + 2531011 (mod 2^32).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : mState(seed) {}
    uint32_t step() { return mState = mState * 214013u + 2531011u; }
    static float unit(uint32_t state) { return (float)(state >> 16) / 65536.0f; }
    // The high 16 bits of four steps, first in the most significant place.
    uint64_t value64();

private:
    uint32_t mState;
};

struct Frame {
    int dirtCount = 0;
    float grainTransform[16] = {};  // column-major
    int indices[kDirtSlots] = {};
    float transforms[kDirtSlots][16] = {};
};

// Everything present draws at random for the settings (no dirt and the identity grain
// transform when grain is off).
Frame computeFrame(const PostEffect& effect);

}  // namespace postrandom

// What the post shader is built for; a change rebuilds it.
struct PostShaderKey {
    int32_t toneMap = -1;
    int32_t filmGrainMode = 0;
    bool sharpen = false, bloom = false, curves = false, distortion = false, dither = false, clarity = false,
         highlightsShadows = false;

    static PostShaderKey from(const PostRenderOptions& options, const PostEffect& effect);
    bool operator==(const PostShaderKey&) const = default;
    // Subroutines (grain, tone operator, dither) and defines, in the order the shader expects.
    void describe(ShaderResourceDesc& desc) const;
};

// The post pass's parameters for an input of width x height.
struct PostParams {
    float distortionAmount[4];
    float bloomColor[3];
    float scale[3], bias[3], saturation[3];
    float highlights, highlightsScale, shadows, midtones;
    float sharpness[3];
    float sharpenKernel[4];
    float vignetteAspect[4];
    float vignette[4];

    static PostParams from(const PostEffect& effect, uint32_t width, uint32_t height, float cropX, float cropY);
};

// One direction of the bloom blur.
struct BloomPass {
    float step[2];
    int samples;
    float scaleBias[2];
};
// False when bloom is off (no brightness or a black colour); otherwise the horizontal and
// the vertical pass for an input of width x height.
bool bloomPasses(const PostEffect& effect, uint32_t width, uint32_t height, BloomPass out[2]);

class Dither : public SmartReferenceObject {
public:
    Dither();
    ~Dither() override;
    // Sets the frame's noise shift and amplitude, then advances the frame counter.
    void bind(const float amplitude[3]);
    uint32_t getFrame() const { return mFrame; }

private:
    SmartReference<TextureResource> mNoise;
    uint32_t mFrame = 0;
};

class PostRender : public SmartReferenceObject {
public:
    static constexpr uint32_t kBloomSize = 256;

    PostRender();
    ~PostRender() override;

    // Brings shaders and resources in line with the settings.
    void alloc(const PostRenderOptions& options, const PostEffect& effect);
    // Draws one frame. reuseBloom takes the previous call's bloom image. False when the
    // device could not make what the frame needs (out of memory): nothing is drawn.
    virtual bool present(const PostRenderOptions& options, const PostEffect& effect, bool reuseBloom);

    const PostShaderKey& getKey() const { return mKey; }
    uint32_t getPostBuildCount() const { return mPostBuilds; }
    bool hasGrainPass() const { return mGrainShader.get() != nullptr; }
    bool hasDirtBuffers() const { return mSpriteIndices.valid(false); }
    LocalLaplacianFilter* getClarityFilter() const { return mClarity.get(); }
    Dither* getDither() const { return mDither.get(); }
    // What the last present drew, for tests.
    struct Drawn {
        bool blit = false, bloom = false, grain = false;
        int dirt = 0;
    };
    const Drawn& getDrawn() const { return mDrawn; }

private:
    const rux::Texture* generateBloomImage(const rux::Texture* input, const PostEffect& effect, bool reuse);
    // The quad, bloom targets and dirt states; false while the device refuses one.
    bool makeDeviceResources();
    void drawQuad(const float rect[4]);
    void drawQuadPart(const float rect[4], float ox, float oy);
    void drawDirt(const PostRenderOptions& options, const PostEffect& effect, const postrandom::Frame& frame);

    SmartReference<ShaderResource> mPost, mBlit, mBloom, mGrainShader;
    PostShaderKey mKey;
    uint32_t mPostBuilds = 0;
    rux::Buffer mQuad;
    rux::VertexLayout mQuadLayout;
    rux::Texture mBloomTextures[2];
    rux::Output mBloomOutputs[2];
    SmartReference<TextureResource> mBlack, mDirt;
    rux::BlendState mDirtBlend;
    rux::RasterState mDirtRaster;
    rux::Buffer mSpriteIndices, mSpriteTransforms;
    SmartReference<Dither> mDither;
    SmartReference<LocalLaplacianFilter> mClarity;
    Drawn mDrawn;
};

}  // namespace qorv
