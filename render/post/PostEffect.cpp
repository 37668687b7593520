/*
 * Turns post-processing settings into text and back, and works out values that rendering derives
 * from them. One table, kKeys, ties each text key to a member of PostEffect; toString walks it to
 * write and fromString searches it to read, so both sides agree on names and types. fromString
 * starts from reset, reads what it can, clamps the values used as table indices and rebuilds the
 * curve lookups last. The grain functions map mode and tiling to a texture file, and the tone
 * getters turn signed settings into factors that are 1 at zero.
 */
#include "render/post/PostEffect.h"

#include "core/StringParse.h"
#include "gui/SplineRead.h"
#include "image/texture/TextureResource.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace qorv {

namespace {

// A name's index is its numeric mode value, so the order must match the constants Off, Film and
// Digital.
const char* const kGrainModeNames[3] = {"Off", "Film", "Digital"};
const char* const kGrainTilingNames[3] = {"Fine", "Medium", "Coarse"};

// The first index is the mode minus one, since Off has no texture; the second is the tiling.
const char* const kGrainFiles[2][3] = {
    {"data/texture/grain/film_grain_fine.qimg", "data/texture/grain/film_grain_medium.qimg",
     "data/texture/grain/film_grain_coarse.qimg"},
    {"data/texture/grain/digital_grain_fine.qimg", "data/texture/grain/digital_grain_medium.qimg",
     "data/texture/grain/digital_grain_coarse.qimg"},
};

int indexOfName(const char* const (&names)[3], const char* text)
{
    if (!text)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(names[i], text) == 0)
            return i;
    return 0;
}

void writeVec4(std::ostream& os, const vec4& v)
{
    os << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.w;
}

void writeSpline(std::ostream& os, const Spline& s) { writeSplineText(os, s); }

// One entry per key of the text form, in the order it is written.
enum class Kind { I32, U32, F32, Bool, Vec4, Curve };
struct Key {
    const char* name;
    Kind kind;
    // Exactly one of these is used, by kind.
    int32_t PostEffect::*i32 = nullptr;
    uint32_t PostEffect::*u32 = nullptr;
    float PostEffect::*f32 = nullptr;
    bool PostEffect::*b = nullptr;
    vec4 PostEffect::*v4 = nullptr;
    int curve = -1;
};

// The entries are positional, with nullptr filling the member pointers ahead of the one in use.
// kind must agree with the pointer that is set, because toString and fromString follow it without
// a null test. A new setting needs its entry and a larger array size. grainPlaybackRate and
// filmGrainCurve have no entry, so they are neither written nor read.
const Key kKeys[29] = {
    {"toneMap", Kind::I32, &PostEffect::toneMap},
    {"brightness", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::brightness},
    {"contrast", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::contrast},
    {"bias", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::bias},
    {"saturation", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::saturation},
    {"sharpen", Kind::F32, nullptr, nullptr, &PostEffect::sharpen},
    {"sharpenLimit", Kind::F32, nullptr, nullptr, &PostEffect::sharpenLimit},
    {"bloomColor", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::bloomColor},
    {"bloomSize", Kind::F32, nullptr, nullptr, &PostEffect::bloomSize},
    {"vignette", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::vignette},
    {"vignetteCurve", Kind::F32, nullptr, nullptr, &PostEffect::vignetteCurve},
    {"filmGrainMode", Kind::I32, &PostEffect::filmGrainMode},
    {"filmGrainPreview", Kind::Bool, nullptr, nullptr, nullptr, &PostEffect::filmGrainPreview},
    {"filmGrainIntensity", Kind::F32, nullptr, nullptr, &PostEffect::filmGrainIntensity},
    {"filmGrainTilingMode", Kind::I32, &PostEffect::filmGrainTilingMode},
    {"filmGrainDirtIntensity", Kind::F32, nullptr, nullptr, &PostEffect::filmGrainDirtIntensity},
    {"filmGrainDirtDensity", Kind::F32, nullptr, nullptr, &PostEffect::filmGrainDirtDensity},
    {"filmGrainDirtSize", Kind::F32, nullptr, nullptr, &PostEffect::filmGrainDirtSize},
    {"filmGrainSeed", Kind::U32, nullptr, &PostEffect::filmGrainSeed},
    {"barrel", Kind::F32, nullptr, nullptr, &PostEffect::barrel},
    {"chromaticAberration", Kind::Vec4, nullptr, nullptr, nullptr, nullptr, &PostEffect::chromaticAberration},
    {"highlights", Kind::F32, nullptr, nullptr, &PostEffect::highlights},
    {"shadows", Kind::F32, nullptr, nullptr, &PostEffect::shadows},
    {"midtones", Kind::F32, nullptr, nullptr, &PostEffect::midtones},
    {"clarity", Kind::F32, nullptr, nullptr, &PostEffect::clarity},
    {"*colorCurve", Kind::Curve, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
    {"*colorCurveRed", Kind::Curve, nullptr, nullptr, nullptr, nullptr, nullptr, 1},
    {"*colorCurveGreen", Kind::Curve, nullptr, nullptr, nullptr, nullptr, nullptr, 2},
    {"*colorCurveBlue", Kind::Curve, nullptr, nullptr, nullptr, nullptr, nullptr, 3},
};

}  // namespace

const char* FilmGrainMode::toString(int mode)
{
    return mode >= 0 && mode < 3 ? kGrainModeNames[mode] : "<unknown>";
}

int FilmGrainMode::fromString(const char* text)
{
    return indexOfName(kGrainModeNames, text);
}

const char* FilmGrainTiling::toString(int tiling)
{
    return tiling >= 0 && tiling < 3 ? kGrainTilingNames[tiling] : "<unknown>";
}

int FilmGrainTiling::fromString(const char* text)
{
    return indexOfName(kGrainTilingNames, text);
}

PostEffect::PostEffect()
{
    reset();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // reset leaves the seed alone, so it is set here. The cast keeps the low 32 bits of the
    // microsecond count, which repeat after about 71.6 minutes.
    filmGrainSeed = (uint32_t)(uint64_t)us.count();
}

// These values repeat the member initialisers in the class, so a changed default must be changed
// in both places to stay in step.
void PostEffect::reset()
{
    toneMap = 0;
    brightness = {1, 1, 1, 1};
    contrast = {1, 1, 1, 1};
    bias = {1, 1, 1, 0.5f};
    saturation = {1, 1, 1, 1};
    sharpen = 0.0f;
    sharpenLimit = 0.23f;
    bloomColor = {1, 1, 1, 0};
    bloomSize = 0.0625f;
    vignette = {0, 0, 0, 0};
    vignetteCurve = 0.0f;
    filmGrainMode = 0;
    filmGrainPreview = false;
    filmGrainIntensity = 0.2f;
    filmGrainTilingMode = 0;
    filmGrainDirtIntensity = 0.0f;
    filmGrainDirtDensity = 15.0f;
    filmGrainDirtSize = 0.25f;
    grainPlaybackRate = -1.0f;
    barrel = 0.0f;
    chromaticAberration = {-1, 0, 1, 0};
    highlights = 0.0f;
    shadows = 0.0f;
    midtones = 0.0f;
    clarity = 0.0f;
    colorCurve.reset();
    filmGrainCurve.reset();
    // The grain response starts at half strength in the blacks.
    filmGrainCurve.master.handles[0].y = 0.5f;
    // Moving the handle changes the curve's shape, so its stored second derivatives are worked out
    // again before computeLUTs runs.
    filmGrainCurve.master.computeDerivatives();
    computeLUTs();
}

void PostEffect::computeLUTs()
{
    colorCurve.computeLUT(false);
    filmGrainCurve.computeLUT(false);
}

bool PostEffect::toString(std::string& out) const
{
    std::ostringstream os;
    // The classic locale keeps the decimal point a dot whatever the global locale is, which
    // fromString relies on. Floats get the stream's default six significant digits, so 0.1234567
    // is written as 0.123457.
    os.imbue(std::locale::classic());
    for (const Key& key : kKeys) {
        os << key.name << ' ';
        switch (key.kind) {
        case Kind::I32: os << this->*key.i32; break;
        case Kind::U32: os << this->*key.u32; break;
        case Kind::F32: os << this->*key.f32; break;
        case Kind::Bool: os << (this->*key.b ? 1 : 0); break;
        case Kind::Vec4: writeVec4(os, this->*key.v4); break;
        case Kind::Curve: writeSpline(os, *getCurve(key.curve)); break;
        }
        os << "\r\n";
    }
    out = os.str();
    return true;
}

bool PostEffect::fromString(const std::string& text)
{
    reset();
    StringParse parse(text);
    parse.imbue(std::locale::classic());
    std::string word;
    // A value that fails to read puts the stream in its failed state; reading stops there
    // and what was read before stays.
    while (!parse.fail() && parse.readWord(word) > 0) {
        // A word that matches no key is dropped, and the numbers behind it are then read as words
        // and dropped in the same way. When a key occurs twice, the later value wins.
        for (const Key& key : kKeys) {
            if (word != key.name)
                continue;
            switch (key.kind) {
            case Kind::I32: parse >> this->*key.i32; break;
            case Kind::U32: parse >> this->*key.u32; break;
            case Kind::F32: parse >> this->*key.f32; break;
            case Kind::Bool: parse >> this->*key.b; break;
            case Kind::Vec4: {
                vec4& v = this->*key.v4;
                // The components are stored one at a time, so text that ends after two numbers
                // changes x and y and leaves z and w at their defaults.
                parse >> v.x >> v.y >> v.z >> v.w;
                break;
            }
            case Kind::Curve: parse >> *getCurve(key.curve); break;
            }
            // Ends the search through the keys; the breaks above leave just the switch.
            break;
        }
    }
    // The renderer indexes its tone-mapping and grain-texture tables with these.
    toneMap = std::clamp(toneMap, 0, 4);
    filmGrainMode = std::clamp(filmGrainMode, 0, 2);
    filmGrainTilingMode = std::clamp(filmGrainTilingMode, 0, 2);
    // reset built the lookups from the default curves, so they are built again from the curves
    // just read, also when reading stopped early.
    computeLUTs();
    return true;
}

const char* PostEffect::filmGrainTexturePath() const
{
    // The members are public and can hold values that fromString never clamped, so the range is
    // tested before indexing. Mode 2 with tiling 1 gives kGrainFiles[1][1], the medium digital
    // grain.
    if (filmGrainMode <= 0 || filmGrainMode > 2 || filmGrainTilingMode < 0 || filmGrainTilingMode > 2)
        return nullptr;
    return kGrainFiles[filmGrainMode - 1][filmGrainTilingMode];
}

SmartReference<TextureResource> PostEffect::loadFilmGrainTexture() const
{
    const char* path = filmGrainTexturePath();
    if (!path)
        return nullptr;
    rux::TextureDesc desc;
    uint32_t flags = 0;
    if (filmGrainMode == FilmGrainMode::Film) {
        // Film grain is stored as one grey channel: every channel reads it, sRGB-decoded.
        desc.sRGB = true;
        flags |= TextureFlags::SRGB;
        for (uint8_t& s : desc.swizzle)
            s = rux::SWIZZLE_RED;
    }
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    SmartReference<Resource> r = TextureResource::create(path, desc, flags, true);
    // The type is compared before the static_cast, which does no check of its own; a resource of
    // another type counts as a failed load.
    if (!r || r->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(r.get()));
}

float PostEffect::getHighlights() const
{
    // Both branches give 1 at 0, so there is no jump. Below zero the factor doubles per unit, -1
    // giving 2; above zero it falls in a straight line, 1 giving 0.875.
    return highlights <= 0.0f ? std::pow(2.0f, -highlights) : 1.0f - highlights / 8.0f;
}

float PostEffect::getMidtones() const
{
    return std::pow(2.0f, -0.25f * midtones);
}

float PostEffect::getShadows() const
{
    return std::pow(2.0f, -shadows);
}

Spline* PostEffect::getCurve(int index)
{
    // Shares the lookup of the const overload. Casting const away is valid because this object is
    // not const here.
    return const_cast<Spline*>(static_cast<const PostEffect*>(this)->getCurve(index));
}

const Spline* PostEffect::getCurve(int index) const
{
    // A negative index also picks colorCurve here, but the switch then finds no case for it and
    // returns null.
    const ColorAdjustmentCurve& c = index < 4 ? colorCurve : filmGrainCurve;
    switch (index) {
    case 0: case 4: return &c.master;
    case 1: case 5: return &c.red;
    case 2: case 6: return &c.green;
    case 3: case 7: return &c.blue;
    default: return nullptr;
    }
}

}  // namespace qorv
