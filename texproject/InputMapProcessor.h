#pragma once

// The adjustment block input-map effects embed to read one input map: intensity,
// invert, contrast around a centre, and one signed amount that sharpens when positive
// and blurs when negative. Stored in the owning effect's block; its hash feeds the
// effect's.

#include "core/Vector.h"
#include "rux/src/ShaderResource.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/InputMap.h"

#include <cstdint>
#include <string>

namespace rux {
class Texture;
}

namespace qorv {

class AutoWindow;
class GraphAttachment;
struct ControlCallback;
class GraphRender;
class LayerProject;
class PaintingTile;
class ReadBlock;
class WriteBlock;

class InputMapProcessor {
public:
    // The taps a kernel may have; the shaders declare arrays of this length.
    static constexpr uint32_t kMaxTaps = 19;

    uint32_t inputMap = 5;  // Generic
    // Appended to every uniform name, so that several processors feed one shader.
    std::string suffix;
    float intensity = 1.0f;
    bool invert = false;
    float contrast = 1.0f;
    float contrastCenter = 0.5f;
    // > 0 sharpens, < 0 blurs; -1 to 1 in the panel.
    float sharpen = 0.0f;

    InputMapProcessor() = default;
    InputMapProcessor(uint32_t id, const char* suffix);
    virtual ~InputMapProcessor() = default;

    // Intensity 1, no invert, contrast 1 around 0.5, sharpen 0; the id and suffix stay.
    void resetToDefaults();

    // The tooltip texts of the panel's rows.
    struct Tooltips {
        const char* intensity = "";
        const char* invert = "";
        const char* contrast = "";
        const char* contrastCenter = "";
        const char* sharpen = "";
    };
    // The rows of an effect's panel, each captioned with the label: "<label> Intensity"
    // (0 to 4, logarithmic by 2, with a text box and the invert button, whose icon
    // follows the value), "<label> Contrast" (0 to 4), "<label> Contrast Center" (0 to
    // 1) and "<label> Sharpen" (-1 to 1). `changed` runs after every edit.
    void placeGUI(AutoWindow* window, const char* label, const Tooltips& tooltips, const ControlCallback& changed);
    // In texture coordinates: |sharpen| / 256 when blurring, |sharpen| x 9 / 4096 else.
    float getBlurRadius() const;
    // The taps for a source of that size: 8 hexagon taps when sharpening, 15
    // normalised Gaussian taps along x when blurring (one centre tap when the spread
    // is too small to weigh), nothing at 0. Entries beyond the count are zero.
    void fillBlurKernel(const rux::TextureDesc& source, uint32_t& count, vec2 offsets[kMaxTaps],
                        float weights[kMaxTaps]) const;
    // Whether a blur prepass runs for a valid map.
    bool needsPrepass() const { return sharpen < 0.0f; }

    // The shader uniforms, each name followed by the suffix. Custom: "uIntensity"
    // (negative as 0), "uInvert" (1 or 0), "uContrast", "uContrastCenter",
    // "uBlurOrSharp" (0 for a blur, else 1), "uSharpness" (sharpen when blurring, else
    // 3 x sharpen), "uBlurRadius" (getBlurRadius) and the sharpening taps
    // "uSharpOffsets" (8 offsets in texture coordinates, zero unless sharpening; a blur
    // comes from a prepass). Default: 1, 0, 1, 0.5, 1, 0, 0, no taps, and "uLOD" 0.
    void bindCustom() const;
    void bindDefault() const;
    // With a texture of the map (or `force`) the custom uniforms and the texture under
    // `textureParam`; else the default ones. True when the custom ones were bound.
    bool bind(const rux::Texture* texture, uint64_t textureParam, bool force) const;
    // The same with the project's map of `id` (the sync map first) for UDIM tile (0, 0).
    bool bind(LayerProject& project, uint32_t id, uint64_t textureParam, bool force) const;

    // setup's id for the processor's own `inputMap`.
    static constexpr uint32_t kOwnInputMap = 30;
    // The blur prepass of the tile's map as a pass of a compositor graph, for the layer
    // shader to sample in place of the map: its attachment goes into `blurred`, left
    // null when no prepass is needed (sharpen >= 0 or not finite, a disabled or missing
    // map, no recorder). The graph belongs to the compositor, a library above this one:
    // the effects install the recorder at start (the handle is an out-parameter because
    // this library cannot complete the attachment's type).
    void setup(GraphRender& context, const PaintingTile& tile, uint32_t channel, uint32_t id,
               SmartReference<GraphAttachment>& blurred) const;
    using PrepassRecorder = void (*)(const InputMapProcessor& processor, GraphRender& context, const PaintingTile& tile,
                                     uint32_t channel, uint32_t id, SmartReference<GraphAttachment>& blurred);
    static PrepassRecorder prepassRecorder;
    // The prepass's program, kept by the recorder from one composite to the next.
    mutable SmartReference<ShaderResource> prepassProgram;
    // The blur of a texture a pass has just drawn (a generator's own mask) into `target`,
    // through `across` (the blur along x), inside that pass's execution: nothing unless
    // sharpen < 0 and finite. Through a hook like setup's; false when nothing was drawn.
    bool preRender(const rux::Texture& source, rux::Texture* across, rux::Texture* target) const;
    using PrepassRunner = bool (*)(const InputMapProcessor& processor, const rux::Texture& source,
                                   rux::Texture* across, rux::Texture* target);
    static PrepassRunner prepassRunner;

    // FNV-1 from the seed over the settings, the id and the tile; with the project,
    // also over its slot's tile hash.
    uint64_t getHash(uint64_t seed, const UDIMTile& tile) const;
    uint64_t getHash(LayerProject& project, uint64_t seed, const UDIMTile& tile) const;

    // "input", "int", "inv", "cont", "cent", "sharp"; a field absent keeps its value.
    void read(const ReadBlock& block);
    void write(WriteBlock& block) const;
};

}  // namespace qorv
