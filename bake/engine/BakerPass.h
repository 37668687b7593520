#pragma once

// The base of every bake pass: the description of its map (name, category, tooltip,
// file suffix, short key), the settings every map shares, and the operations the
// engine calls to render one sample iteration into the target it binds.
//
// Passes live with the bake project and are shared by all of its bake states.
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>
#include <string>

namespace qorv {

class AutoWindow;
class BakerPostTask;
class BakerState;
class ReadBlock;
class WriteBlock;

class BakerPass {
public:
    struct Map {
        std::string name;          // shown in the map list
        std::string category;
        std::string tooltipId;
        std::string suffix;        // current file-name suffix, user editable
        std::string defaultSuffix;
        std::string key;           // 2 to 6 characters; prefixes the stored labels
        uint8_t enabled = 0;       // ticked for baking (stored by the project as "en" + key)
        uint8_t shown = 0;         // listed in the project ("ex" + key)
        uint8_t sRGB = 0;          // colour data, stored with the sRGB transfer
        void (*settingsUI)(BakerPass*, AutoWindow*) = nullptr;
    };

    BakerPass() = default;
    virtual ~BakerPass();
    BakerPass(const BakerPass&) = delete;
    BakerPass& operator=(const BakerPass&) = delete;

    // Creates the pass's shaders; once per pass, kept for its life.
    virtual void loadResources(BakerState& state);
    // The least number of sample iterations the map needs.
    virtual uint32_t minSamples() const;
    // Renders one sample iteration (or part of it, leaving state.pendingWork > 0).
    virtual void process(BakerState& state) = 0;
    // Whether the pass reads the state's intersections: the engine traces them only for
    // iterations that have such a pass.
    virtual bool readsIntersections() const { return false; }
    // Whether the pass reads the source materials' shading normals (the state's
    // normalsPass): it then waits for them each iteration.
    virtual bool readsMaterialNormals() const { return false; }
    // Once a map, before its first process call (sample iteration 0, no work pending).
    virtual void onBegin(BakerState& state);
    // Once the map is finished or the bake cancelled: a task to run after, or null.
    virtual SmartReference<BakerPostTask> onFinish(BakerState& state);
    // The settings inside the project's map block, labelled key + "sk", "of", "sf".
    // A missing field leaves its setting unchanged.
    virtual void write(WriteBlock& block) const;
    virtual void read(const ReadBlock& block);

    // Called once by each pass constructor: the four texts, suffix and default suffix,
    // key, settings rows and sRGB; `enabled` 0, `shown` 1.
    void configureMap(const char* name, const char* category, const char* tooltipId, const char* suffix,
                      const char* key, void (*settingsUI)(BakerPass*, AutoWindow*), bool sRGB);

    // The stored label key + ending (at most 8 characters; longer gives label 0 and
    // the serializer's error).
    uint64_t label(const char* ending) const;
    // Logs, once a bake (at its first iteration, sampleIndex 0), that the map's setting
    // `what` maps to a value that is not finite: its texels are left as background.
    void warnNonFinite(uint32_t sampleIndex, const char* what) const;

    Map map;
    uint8_t noDilate = 0;          // never padded: the alpha fill runs instead
    uint8_t keepAlpha = 0;         // 0 opaque at the end, 1 coverage kept, else untouched
    uint8_t overrideSoften = 0;
    float softenStrength = 0.0f;   // replaces the bake's soften when overrideSoften is set
    uint8_t dither = 1;            // dither 8-bit output
    uint8_t ownPSDLayers = 0;      // the pass adds its own layered-PSD layers
    vec4 backgroundColor;          // where nothing is baked; maps start cleared to it
};

}  // namespace qorv
