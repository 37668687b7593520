#pragma once

// The low-frequency light of a whole sphere of directions: nine spherical-harmonic
// coefficients (bands 0 to 2), each red, green, blue and a fourth channel. A plain value
// type, copied by value and compared by its coefficients' bytes. Any thread, one
// encoding per thread at a time.

#include <cstdint>

namespace qorv {

class Image;

class SphereEncoding {
public:
    // Basis order and constants, for a unit direction (x, y, z):
    //   0 c, 1 c y, 2 c z, 3 c x, 4 c x y, 5 c y z, 6 c (3 z^2 - 1), 7 c x z, 8 c (x^2 - y^2).
    static const float sEquationConstants[9];

    struct CubeMapParams {
        SphereEncoding* target = nullptr;
        SphereEncoding* clampedTarget = nullptr;  // may be null
        float clampValue = 0.0f;                  // per-channel limit of the texels added to clampedTarget
    };

    // Projects level 0 of a six-face cube of square faces. False when the image is
    // missing, does not have six square faces or a face cannot be sampled (the targets
    // then keep what was summed so far, unnormalised).
    static bool loadCubeMap(const Image* cube, const CubeMapParams& params);

    void loadBlack();
    // Coefficient 0 becomes (1, 1, 1, 1).
    void loadWhite();
    // One directional light of this colour (a zero direction gives zero).
    void loadLight(const float direction[3], const float colour[4]);
    void scale(float factor);
    void multiply(float r, float g, float b, float a);
    void add(const SphereEncoding& other);
    // Radiance to diffuse irradiance divided by pi: bands weighted 1, 2/3, 1/4.
    void diffuseConvolution();
    void customConvolution(float band0, float band1, float band2);

    // The shader form: coefficient i times its basis constant, so a shader sums each
    // vector times the bare polynomial term. Recomputed only when stale.
    const float (*getShaderParams())[4];
    // The shader form scaled channel by channel; always recomputed, leaves the cache stale.
    const float (*getShaderParams(float r, float g, float b, float a))[4];
    // The coefficients scaled channel by channel, without the basis constants, for
    // shaders that apply the constants themselves (36 floats).
    void getScaledCoefficients(float r, float g, float b, float a, float out[36]) const;

    // The basis functions at a unit direction.
    static void evaluateBasis(float x, float y, float z, float out[9]);

    bool operator==(const SphereEncoding& other) const;
    bool operator!=(const SphereEncoding& other) const { return !(*this == other); }

    float coefficients[9][4] = {};
    bool shaderParamsStale = true;
    float shaderParams[9][4] = {};
};

}  // namespace qorv
