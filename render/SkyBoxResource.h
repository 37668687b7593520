#pragma once

// One sky: the cube maps that light and surround the scene, a luminance importance map
// for light sampling and three spherical-harmonic encodings of its light. Kept in the
// resource registry under the path it was read from, so every object showing one sky
// file shares it. Read from and written to sky files ("lqsky": an "LQSky" field block,
// then raw blocks "ReflImg", "BackImg2" or "BackImg", "ImpImg" holding whole image
// files) and to the same blocks inside scene files. Main thread only.
//
// GPU textures are made from the CPU images when the device is up, at once or on first
// use; releaseTextures drops them (they are made again from the CPU images on next use).

#include "core/Matrix.h"
#include "core/Resource.h"
#include "core/SmartReference.h"
#include "render/SphereEncoding.h"

#include <string>

namespace qorv {

struct AxisBounds;
struct SkyRenderSettings;
class Image;
class Light;
class Serializer;
class TextureResource;

class SkyBoxResource : public Resource {
public:
    static constexpr uint32_t kType = 0x534B5942;  // 'SKYB'
    // Clamp factor of the background encoding that every caller of createFromImage passes.
    static constexpr float kDefaultClampFactor = 25.0f;

    // Settings of a generated daylight sky and its sun; the sky object owns the record.
    struct ProceduralSkyParams {
        float time = 17.0f;  // local hours
        int32_t day = 90;    // day of the year
        int32_t timeZone = -5;
        float latitude = 40.0f;
        float longitude = -97.0f;
        uint8_t albedo = 1;
        float turbidity = 0.3f;
        float sunBrightness = 0.25f;
        float sunScale = 1.0f;
        float groundColorNear[4] = {0.008f, 0.0194f, 0.008f, 0.0f};
        float groundColorFar[4] = {0.033f, 0.1022f, 0.031f, 0.0f};
        float saturation = 1.0f;
        float whiteBalance = 0.0f;
        float tint = 0.0f;

        // The unit vector towards the sun (y up) for the place, the day and the local time.
        vec3 sunDirection() const;
        // Equal settings give equal hashes.
        uint64_t getHash() const;
    };

    // What one pass of the sky generator hands its shader, apart from the tables.
    struct GeneratorParams {
        uint32_t turbidityRow = 0;  // the first of the two model rows blended
        float turbidityBlend = 0.0f;
        float sunTurbidityCoord = 0.0f;  // across the sun table's columns
        float sunSize[3] = {};           // disc radius, radius with its soft edge, 1 / edge width
        float sunBright = 0.0f;
        vec3 sunDirection;
        float sunHeight = 0.0f;  // the model's elevation parameter: (elevation / 90 degrees)^(1/3)
        float twilightFade[3] = {1.0f, 1.0f, 1.0f};
    };
    // backgroundPass: the pass that draws the sun disc into the background cube.
    static GeneratorParams computeGeneratorParams(const ProceduralSkyParams& params, bool backgroundPass);

    // A new sky generated from the settings.
    static SmartReference<SkyBoxResource> createProcedural(const ProceduralSkyParams& params);
    // Renders the sky of the settings into this resource's cubes in place (reusing
    // textures of the right description) and rebuilds its importance map and encodings.
    // The face sizes are the program's; tests ask for smaller ones.
    void generateSky(const ProceduralSkyParams& params, uint32_t backgroundSize = 2048, uint32_t lightingSize = 256);
    // Points the light at the sun of the settings and gives it the sun's colour and
    // brightness (scaled by this sky's brightness); nothing for a null light.
    void generateSun(const ProceduralSkyParams& params, Light* light) const;

    ~SkyBoxResource() override;
    uint32_t getType() const override { return kType; }

    // The registry's sky under this path, else the sky file read now and stored under
    // the path. Null (logged "cannot open sky %s") when the file cannot be opened. The
    // registry holds the reference.
    static SkyBoxResource* create(const char* path);
    // Reads the blocks at the serializer's position; always gives a resource.
    static SmartReference<SkyBoxResource> create(Serializer& serializer);
    // A sky built from an image file: a six-face image, a vertical (3h = 4w) or
    // horizontal (4h = 3w) cross, or else an equirectangular panorama. Null on failure.
    static SmartReference<SkyBoxResource> createFromImage(const char* path, float clampFactor);
    // The registry's sky under this name, else a constant white sky stored under it (a
    // sky that is not a file: tests, previews); setColor changes its colour.
    static SkyBoxResource* createConstant(const char* name);

    // Writes a sky file (whole or not at all); false when it cannot be written.
    bool write(const char* path) const;
    // Writes the blocks; sceneFile stores a separate background as DDS ("BackImg"),
    // sky files store a BC6H background as qimg ("BackImg2"). False when an image block
    // failed (every block is still attempted).
    bool write(Serializer& serializer, bool sceneFile) const;

    // Installs CPU images (each may be null) and their GPU textures; without an
    // importance image one is built from the reflection cube.
    void setImages(Image* reflection, Image* background, Image* importance);
    void computeSphereEncodings(Image* cube, float clampFactor);
    void releaseImages();
    // pi r^2 of the bounds times averageLuminance times brightness.
    float getEmissionPower(const AxisBounds& bounds) const;
    // Over the sky's rotation (unless withTransform is false), its mean luminance and
    // its textures, so that renderers notice a changed sky.
    uint64_t getHash(bool withTransform = true) const;

    // A lat-long R_FLOAT16 luminance map of the cube (2^shift times the face size wide,
    // half as high) with its mip chain; mean receives its average. A black cube gives
    // the blank 2 x 1 map of ones. Null (logged) without a cube.
    static SmartReference<Image> createImportanceMapCPU(const Image* cube, int shift, float* mean);
    // The same map built on the device from a cube texture: only its one-texel last level
    // comes back for the mean. A black cube gives the blank map. Null without a cube or
    // a device.
    static SmartReference<TextureResource> createImportanceMapGPU(TextureResource* cube, int shift, float* mean);
    // Bilinear sample of a cube image's level 0 in a direction.
    static void sampleCube(const Image* cube, float* rgba, float x, float y, float z);

    // Fills the sky with one colour (a 1 x 1 cube): lighting, reflections and
    // background all follow.
    void setColor(float r, float g, float b);
    const float* getColor() const { return mColor; }
    float getBrightness() const { return brightness; }
    // The encoding of the sky's radiance.
    const SphereEncoding& getSphere() const { return radianceSphere; }
    // The reflection cube, made from the CPU image on first use once the device is up;
    // null without a device or an image.
    TextureResource* getReflectionTexture() const;
    TextureResource* getBackgroundTexture() const;
    TextureResource* getImportanceTexture() const;
    // Binds "tSkyTexture" (the background cube when `background`, else the reflection
    // cube), "uSkyBrightness" = brightness times scale, "uSkyMatrix" (world to sky) and
    // "uSkyInverseMatrix" (sky to world). With a top-down background bound, both
    // matrices include its mirror in y, so lookups through them show it upright.
    void bind(bool background, float scale) const;
    // The sky as the path tracer's rays see it when they leave the scene, in the
    // backdrop's mode (nothing for mode 0).
    void bindMissRT(const SkyRenderSettings& settings) const;
    // The sky the shadow catcher's material reflects: the "uShadowCatcher..." parameters,
    // bound in every mode.
    void bindShadowCatcherRT(const SkyRenderSettings& settings) const;
    // Drops the device textures, background programs and dither noise; they must not
    // outlive the device.
    void releaseTextures();

    // Draws the scene background for the backdrop settings (mode 1 the sky, 2 the sky
    // blurred, 3 its spherical-harmonic light); nothing for mode 0 or above 3. The
    // caller has set the output and the camera matrices. True when something was drawn.
    bool drawBackground(const SkyRenderSettings& settings);
    // Binds the importance map from the coarsest level whose quality stays at or above
    // the threshold: "tSkyImportanceMap", "uSkyImportanceMapDimensions",
    // "uSkyImportanceMapLevels" (start level, level count - 2) and
    // "uSkyImportanceInvIntegral".
    void bindImportanceMap(float threshold) const;
    uint32_t chooseImportanceMapMinLevel(float threshold) const;
    // 1 / averageLuminance, or 1 while the mean is not positive.
    float getImportanceInvIntegral() const;
    // The 32 spiral offsets of the blurred backdrop (16 vectors of two offsets) and the
    // matching level of detail.
    static void blurKernel(float blur, float kernel[64], float& lod);

    std::string path;
    float brightness = 1.0f;
    float backgroundBrightness = 1.0f;
    bool useImportanceSampling = true;
    SmartReference<Image> backgroundImage;
    SmartReference<Image> reflectionImage;
    SmartReference<Image> importanceImage;
    float importanceQuality[10] = {};
    SphereEncoding radianceSphere;
    SphereEncoding diffuseSphere;
    SphereEncoding backgroundSphere;
    matrix skyTransform;
    matrix inverseSkyTransform;
    float averageLuminance = 0.0f;

    // World to sky (the sky's rotation); the component view applies it to the lights.
    matrix lightTransform;
    // Lit passes shade in sky space: the view matrix is this world-to-lighting matrix and
    // the inverse view its inverse.
    matrix litView;
    matrix litInverseView;

private:
    SkyBoxResource();
    void computeImportanceMapQualityLevels();
    void makeTextures() const;
    // The matrix that looks the background texture up from one into the sky's frame
    // (mirrored in y for a top-down background, whose faces went to the device exchanged).
    matrix backgroundLookup(const matrix& toSky) const;

    float mColor[3] = {1.0f, 1.0f, 1.0f};
    // The settings of the last generated sky (0 for a sky that was not generated): the
    // textures are regenerated in place, so their own hashes do not change.
    uint64_t mProceduralHash = 0;
    mutable SmartReference<TextureResource> mReflectionTexture;
    mutable SmartReference<TextureResource> mBackgroundTexture;
    mutable SmartReference<TextureResource> mImportanceTexture;
    mutable bool mBackgroundMirrored = false;
    SmartReference<class ShaderResource> mBackgroundShaders[4];
    // Blue noise for the ambient backdrop, which would band in 8-bit outputs.
    SmartReference<class Dither> mDither;
};

}  // namespace qorv
