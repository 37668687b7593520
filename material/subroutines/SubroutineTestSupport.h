#pragma once

// What the tests of every shading class family share: float bits, a half-float reference
// that truncates by searching the decoded halves (not by shifting bits, so it does not
// repeat the code under test), the bytes one bindParams leaves pending, materials from
// subroutine blocks, a pass's build as names, entry file lookup and small textures
// (on the device) filled texel by texel.

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/ShaderResource.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv::testing {

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A half's value, decoded on its own terms.
inline double halfValue(uint16_t h)
{
    const int e = (h >> 10) & 0x1f;
    const int m = h & 0x3ff;
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    if (e == 0)
        return sign * std::ldexp(double(m), -24);
    if (e == 0x1f)
        return m ? std::nan("") : sign * INFINITY;
    return sign * std::ldexp(double(1024 + m), e - 25);
}

// What the reference gives for finite values past the largest half: the largest finite
// half, or the all-ones exponent with the truncated fraction (what the packer does; the
// reflection family's tests pin it).
enum class PastHalfRange { Largest, FullExponent };

// Truncation toward zero: the finite half of v's sign with the largest magnitude not
// above |v|, found by bisection over the ordered positive codes. NaN and infinities keep
// their own codes.
inline uint16_t truncatedHalfReference(float v, PastHalfRange past = PastHalfRange::Largest)
{
    if (std::isnan(v))
        return 0x7e00;
    const uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    if (std::isinf(v))
        return uint16_t(sign | 0x7c00);
    const double a = std::fabs(double(v));
    if (past == PastHalfRange::FullExponent && a >= 65536.0) {
        int k = 0;
        std::frexp(a, &k);  // a = 1.m x 2^(k-1)
        const uint32_t fraction = uint32_t(std::floor((a / std::ldexp(1.0, k - 1) - 1.0) * 1024.0));
        return uint16_t(sign | 0x7c00 | fraction);
    }
    uint16_t lo = 0, hi = 0x7bff;
    while (lo < hi) {
        const uint16_t mid = uint16_t((lo + hi + 1) / 2);
        if (halfValue(mid) <= a)
            lo = mid;
        else
            hi = uint16_t(mid - 1);
    }
    return uint16_t(sign | lo);
}

inline uint32_t halfPairReference(float low, float high, PastHalfRange past = PastHalfRange::Largest)
{
    return uint32_t(truncatedHalfReference(low, past)) | (uint32_t(truncatedHalfReference(high, past)) << 16);
}

// The bytes one bindParams of `sub` for `layer` leaves pending in `binder` (empty when it
// wrote nothing); the binder may already hold earlier records.
inline std::vector<uint8_t> pendingRecord(MaterialSubroutine* sub, Binder& binder, MaterialRenderer kind,
                                          const RenderState* state, uint32_t layer = 0)
{
    SceneRenderer renderer(kind);
    const uint32_t start = binder.used;
    sub->bindParams(&renderer, binder, state, layer, sub->getLayerData(layer));
    return std::vector<uint8_t>(binder.params.data() + start, binder.params.data() + start + binder.pending);
}

inline std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The record one bindParams writes for a layer, as 32-bit words (a default render state
// when none is given).
inline std::vector<uint32_t> recordWords(MaterialSubroutine* sub, MaterialRenderer kind = MaterialRenderer::Raster,
                                         const RenderState* state = nullptr, uint32_t layer = 0)
{
    if (!sub)
        return {};
    Binder binder;
    SceneRenderOptions options;
    RenderState fallback(options);
    return wordsOf(pendingRecord(sub, binder, kind, state ? state : &fallback, layer));
}

// "@Sub <slot> = <class>\n<lines>@End\n"
inline std::string subBlock(const char* slotName, const char* className, const std::string& lines = "")
{
    return std::string("@Sub ") + slotName + " = " + className + "\n" + lines + "@End\n";
}
inline std::string subBlock(uint32_t slot, const char* className, const std::string& lines = "")
{
    return subBlock(MaterialSubroutine::SlotNames[slot], className, lines);
}

// A material from its text: subroutine blocks and any layers, with the merge block every
// material has added when the text holds none. Null when the text does not read.
inline SmartReference<Material> materialFromText(const std::string& text)
{
    SmartReference<Material> m(new Material());
    const bool hasMerge = text.find("@Sub SRMerge = ") != std::string::npos;
    if (!m->fromString((hasMerge ? text : text + "@Sub SRMerge = SRMerge\n@End\n").c_str()))
        return nullptr;
    return m;
}

// A material holding `className` in one slot (by number or by name) with field lines.
inline SmartReference<Material> materialWith(uint32_t slot, const char* className, const std::string& lines = "")
{
    return materialFromText(subBlock(slot, className, lines));
}
inline SmartReference<Material> materialWith(const char* slotName, const char* className,
                                             const std::string& lines = "")
{
    return materialFromText(subBlock(slotName, className, lines));
}

// A define as the shader layer writes it: "NAME", "NAME=VALUE" or "NAME(P)=VALUE".
inline std::string defineText(const ShaderResourceDesc::Define& d)
{
    std::string s = d.name;
    if (!d.parameters.empty())
        s += "(" + d.parameters + ")";
    if (!d.value.empty())
        s += "=" + d.value;
    return s;
}

// What one build of a pass adds: entries, global defines and each entry's own defines.
struct BuiltNames {
    std::vector<std::string> entries;
    std::vector<std::string> defines;
    std::vector<std::vector<std::string>> entryDefines;
};

inline BuiltNames builtNames(const ShaderResourceDesc& desc)
{
    BuiltNames out;
    for (const auto& e : desc.subroutines) {
        out.entries.push_back(e.name);
        out.entryDefines.emplace_back();
        for (const auto& d : e.defines)
            out.entryDefines.back().push_back(defineText(d));
    }
    for (const auto& d : desc.defines)
        out.defines.push_back(defineText(d));
    return out;
}

inline BuiltNames buildNames(MaterialSubroutine* sub, MaterialPass pass)
{
    ShaderResourceDesc desc;
    sub->build(pass, desc);
    return builtNames(desc);
}

// Whether the shader layer finds an entry's file under data/shader/mat/ as it looks one
// up: the stage's extension ("frag", "vert") first, then ".sh"; without a stage, any
// stage's variant.
inline bool entryResolves(const std::string& entry, const char* extension = nullptr)
{
    const std::vector<const char*> extensions =
        extension ? std::vector<const char*>{extension, "sh"} : std::vector<const char*>{"frag", "vert", "sh"};
    for (const char* ext : extensions)
        if (CodeResource::create(("data/shader/mat/" + entry + "." + ext).c_str(), false))
            return true;
    return false;
}

using TexelRGB = std::array<uint8_t, 3>;

// A BGRA8 (linear, opaque, one level unless `mipFlags` asks for a full chain) texture of
// width x height whose texel (x, y), row 0 first in memory, is rgb(x, y); `tile` 0 for
// none, else its UDIM tile number.
inline SmartReference<TextureResource> texelTexture(uint16_t width, uint16_t height, uint32_t tile,
                                                    const std::function<TexelRGB(uint32_t, uint32_t)>& rgb,
                                                    uint32_t mipFlags = TextureFlags::MipOneLevel)
{
    SmartReference<Image> image = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "test texels");
    if (!image)
        return nullptr;
    uint8_t* p = image->getData();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            const TexelRGB c = rgb(x, y);
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
            p[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    return TextureResource::create(desc, image, mipFlags, tile);
}

}  // namespace qorv::testing
