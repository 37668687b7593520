#pragma once

// The sky as shading reads it, from one constant colour until the environment subsystem
// arrives: its brightness, a 1x1 reflection cube of that colour, the spherical-harmonic
// encoding of its light, the affine light transform and the two matrices the lit passes
// use. Sky files are shared by path; resources live for the whole run. Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"

#include <string>

namespace qorv {

class TextureResource;

// Nine spherical-harmonic coefficients (bands 0 to 2, in the order l, m = 0 0, 1 -1,
// 1 0, 1 1, 2 -2, 2 -1, 2 0, 2 1, 2 2), four floats each: red, green, blue and their
// mean. Coefficients project the sky's radiance: a shader evaluates the sum of c times
// the basis function in a direction.
struct SphereEncoding {
    float coefficients[9][4] = {};

    // The encoding of a radiance that is the same in every direction.
    void setConstant(float r, float g, float b);
    // The coefficients scaled component by component, 36 floats.
    void getShaderParams(float r, float g, float b, float a, float out[36]) const;
    // Convolves with the clamped cosine lobe: radiance becomes irradiance (band weights
    // pi, 2 pi / 3, pi / 4).
    void diffuseConvolution();
    // Multiplies each band by its weight.
    void customConvolution(float band0, float band1, float band2);
};

class SkyBoxResource : public SmartReferenceObject {
public:
    ~SkyBoxResource() override;
    static SkyBoxResource* create(const char* path);

    // Sets the constant radiance; the encoding follows and the cube is made again.
    void setColor(float r, float g, float b);
    const float* getColor() const { return mColor; }
    float getBrightness() const { return brightness; }
    const SphereEncoding& getSphere() const { return sphere; }
    // The 1x1 reflection cube of the colour, made on first use once the device is up;
    // null without a device.
    TextureResource* getReflectionTexture() const;
    // Binds "tSkyTexture" (the reflection cube; both of the sky's textures are that cube
    // here), "uSkyBrightness" = brightness times scale, "uSkyMatrix" (the light transform)
    // and "uSkyInverseMatrix" (its inverse).
    void bind(bool secondTexture, float scale) const;
    // Drops the device texture (it is made again on next use); skies live for the run,
    // their textures must not outlive the device.
    void releaseTextures();

    std::string path;
    float brightness = 1.0f;
    SphereEncoding sphere;
    // World to sky (the sky's rotation); the component view applies it to the lights.
    matrix lightTransform;
    // Lit passes shade in sky space: the view matrix is this world-to-lighting matrix and
    // the inverse view its inverse.
    matrix litView;
    matrix litInverseView;

private:
    SkyBoxResource();
    float mColor[3] = {1.0f, 1.0f, 1.0f};
    mutable SmartReference<TextureResource> mCube;
};

}  // namespace qorv
