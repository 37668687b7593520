#pragma once

// A camera's image post-processing settings and their text form (the "lqpost" preset
// files and the camera's saved post effect). The post render chain turns them into
// shader permutations and parameters.

#include "app/Stringable.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "render/post/ColorAdjustmentCurve.h"

#include <cstdint>
#include <string>

namespace qorv {

class TextureResource;

namespace FilmGrainMode {
inline constexpr int Off = 0;
inline constexpr int Film = 1;
inline constexpr int Digital = 2;
// The name, or "<unknown>" outside 0..2.
const char* toString(int mode);
// Exact, case-sensitive; 0 for anything unrecognised (also null).
int fromString(const char* text);
}  // namespace FilmGrainMode

namespace FilmGrainTiling {
inline constexpr int Fine = 0;
inline constexpr int Medium = 1;
inline constexpr int Coarse = 2;
const char* toString(int tiling);
int fromString(const char* text);
}  // namespace FilmGrainTiling

class PostEffect : public Stringable {
public:
    static constexpr int kCurveCount = 8;

    // Defaults, then a seed from the clock, so two new objects grain differently.
    PostEffect();

    // Every default; the seed is kept. Rebuilds both curve lookup textures.
    void reset();

    // The text form: one "key value" line per setting, CR LF after each.
    bool toString(std::string& out) const override;
    // reset(), then reads whatever the text holds. Never fails: unknown keys are skipped,
    // a malformed value ends reading (it is stored as 0), a missing one keeps its default.
    bool fromString(const std::string& text) override;

    // The grain texture of the mode and tiling (shared, through the texture registry);
    // null when grain is off or either value is outside 0..2.
    SmartReference<TextureResource> loadFilmGrainTexture() const;
    // The path loadFilmGrainTexture loads; null in the same cases.
    const char* filmGrainTexturePath() const;

    float getHighlights() const;
    float getMidtones() const;
    float getShadows() const;

    // Colour curve master, red, green, blue, then the film grain curve's four; null
    // outside 0..7. Always this object's own splines, also in a copy.
    Spline* getCurve(int index);
    const Spline* getCurve(int index) const;

    int32_t toneMap = 0;
    vec4 brightness{1, 1, 1, 1};
    vec4 contrast{1, 1, 1, 1};
    vec4 bias{1, 1, 1, 0.5f};
    vec4 saturation{1, 1, 1, 1};
    float sharpen = 0.0f;
    float sharpenLimit = 0.23f;
    vec4 bloomColor{1, 1, 1, 0};
    float bloomSize = 0.0625f;
    vec4 vignette{0, 0, 0, 0};
    float vignetteCurve = 0.0f;
    uint32_t filmGrainSeed = 0;
    int32_t filmGrainMode = 0;
    bool filmGrainPreview = false;
    float filmGrainIntensity = 0.2f;
    int32_t filmGrainTilingMode = 0;
    float filmGrainDirtIntensity = 0.0f;
    float filmGrainDirtDensity = 15.0f;
    float filmGrainDirtSize = 0.25f;
    float grainPlaybackRate = -1.0f;
    float barrel = 0.0f;
    vec4 chromaticAberration{-1, 0, 1, 0};
    float highlights = 0.0f;
    float shadows = 0.0f;
    float midtones = 0.0f;
    float clarity = 0.0f;
    ColorAdjustmentCurve colorCurve;
    ColorAdjustmentCurve filmGrainCurve;

private:
    void computeLUTs();
};

}  // namespace qorv
