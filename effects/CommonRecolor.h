#pragma once
// The records the recolor analysis shares between the CPU, its compute passes and the
// recolor pixel shader. Each is a plain block of 32-bit words (no padded vector
// members), laid out exactly as the GPU buffers hold it; the sizes are fixed. Words the
// GPU defines are stored and compared, never interpreted here.
//
// Stored forms: a colour setting as block "ColData"; the mean colour as block "HistRec"
// followed by ten "MainCol" blocks, one per main-colour slot.

#include "core/Hash.h"
#include "core/Vector.h"

#include <array>
#include <cstdint>

namespace qorv {

class Serializer;

namespace CommonRecolor {

constexpr uint32_t kMainColors = 10;

// One detected main colour as the analysis writes it (56 bytes).
struct MainColor {
    float rgb[3] = {0, 0, 0};   // "mrgb"
    uint32_t p = 0;             // "mp"
    uint32_t maxP = 0;          // "mmaxp"
    uint32_t mean = 0;          // "mmean"
    uint32_t fd = 0;            // "mfd"
    float hsv[3] = {0, 0, 0};   // "mhsv"
    uint32_t maxD = 0;          // "mmaxd"
    uint32_t cth = 0;           // "mcth"
    uint32_t mth = 0;           // "mmth"
    uint32_t alt = 0;           // "malt"
    void reset() { *this = MainColor(); }
};
static_assert(sizeof(MainColor) == 56);

// The working record of one main colour during the search (20 bytes).
struct MainColorCS {
    uint32_t words[5] = {0, 0x80000000u, 0x80000000u, 0x80000000u, 0};
    void reset() { *this = MainColorCS(); }
};
static_assert(sizeof(MainColorCS) == 20);

// The mean colour of the input (64 bytes).
struct MeanColor {
    float rgb[3] = {0, 0, 0};          // "mergb"
    float perceptualRgb[3] = {0, 0, 0}; // "meprgb"
    float hsv[3] = {0, 0, 0};          // "mehsv"
    uint32_t tc = 0;                   // "metc"
    float refHsv[3] = {0, 0, 0};       // "rmhsv"
    float refPerceptualRgb[3] = {0, 0, 0}; // "rmprgb"
    void reset() { *this = MeanColor(); }
};
static_assert(sizeof(MeanColor) == 64);

// How the ten sorted main colours map onto the slots of one colour count (164 bytes):
// the sorted colours, per slot the main colour it shows (-1 past the last), per main
// colour the slot it holds (-1 for none), the shares and the slots in use.
struct GroupData {
    int32_t sorted[kMainColors] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    int32_t slots[kMainColors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t previous[kMainColors] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t weights[kMainColors] = {};
    int32_t count = 0;
    void reset() { *this = GroupData(); }
};
static_assert(sizeof(GroupData) == 164);

// What the settings panel shows (460 bytes = 115 words); see the word indices.
struct UIData {
    static constexpr uint32_t kWords = 115;
    static constexpr uint32_t kMean = 0;          // 3 floats
    static constexpr uint32_t kDetected = 4;      // main colours found
    static constexpr uint32_t kProposed = 5;      // the count "Auto-Detect" proposes
    static constexpr uint32_t kSlotFresh = 7;     // 10 words, one per slot
    static constexpr uint32_t kHistogramFresh = 18;
    static constexpr uint32_t kSwatches = 19;     // 10 RGB float triples
    static constexpr uint32_t kPrimary = 72;      // 3 floats
    std::array<uint32_t, kWords> words{};

    // Everything cleared, then the panel's starting values; the swatches take the
    // window background colour.
    UIData() { reset(); }
    void reset();
    float getFloat(uint32_t word) const;
    void setFloat(uint32_t word, float value);
    vec3 getSwatch(uint32_t slot) const;
};
static_assert(sizeof(UIData) == 460);

// One colour setting (68 bytes).
struct ColorData {
    float target[3] = {1, 1, 1};    // "tar"
    float tolerance = 0.0f;         // "tol"
    float contrast = 1.0f;          // "con"
    uint32_t hasTarget = 0;         // "hast"
    uint32_t visible = 1;           // "vis"
    uint32_t invert = 0;            // "inv"
    float custom[3] = {1, 1, 1};    // "cus"
    uint32_t hasCustom = 0;         // "hasc"
    float reference[3] = {-1, -1, -1}; // "refc"
    float referenceShare = -1.0f;   // "refp"
    float referenceDistance = -1.0f; // "refd"

    // Tolerance 0.2 for a custom colour (else 0), contrast 1, no target, visible, not
    // inverted, no custom colour, no reference; both colours are kept.
    void reset(bool customColor);
    // A target set, inverted, or a contrast other than 1 (beyond float epsilon).
    bool hasTargetColor() const;
    bool averageDataInitialized() const;
    // Continues h over tolerance, contrast, visible, invert, has-target, has-custom,
    // then the target colour when set and the custom colour when set.
    void updateHash(Hash& h) const;
    void write(Serializer& serializer) const;
    // The next "ColData" block; a missing block or field keeps the values. False
    // without the block.
    bool read(Serializer& serializer);
};
static_assert(sizeof(ColorData) == 68);

// The recolor pixel shader's records, written by the analysis (64 and 32 bytes).
struct PixelShaderColorData {
    uint32_t words[16] = {};
};
static_assert(sizeof(PixelShaderColorData) == 64);
struct PixelShaderGlobalData {
    uint32_t words[8] = {};
};
static_assert(sizeof(PixelShaderGlobalData) == 32);

// The mean colour and the ten main colours: "HistRec" then ten "MainCol".
void writeAnalysis(Serializer& serializer, const MeanColor& mean, const std::array<MainColor, kMainColors>& main);
// Without "HistRec" nothing is read and no "MainCol" is looked for; missing fields keep
// their values; "MainCol" blocks fill the slots in order. False without "HistRec".
bool readAnalysis(Serializer& serializer, MeanColor& mean, std::array<MainColor, kMainColors>& main);

} // namespace CommonRecolor
} // namespace qorv
