#pragma once
// The key-image compositor ('QUAN'): while one layer of the selected project is being
// worked on, every other layer stays fixed, so a channel's composite at a texel is a
// function of the edited layer's own value there. Per UDIM tile and channel a key set
// holds the stack rendered with that layer replaced by uniform inputs (key images)
// and, where a straight blend between keys is not exact enough, per-texel response
// curves; a live render then needs one pass instead of the whole layer graph.
//
// What exists so far: the key-set records and their lifecycle, the choice of the
// edited (quantum) layer and of the channels it may serve, the per-tile data, the
// undo hand-over, the noise test textures, the error measure, the background BC7
// queues, and the Linear and Piecewise curve modes. A Linear key set holds the stack
// with the quantum layer's composite replaced by uniform 0 and 1 and, as the lower
// cache, the stack below that layer; a live render then composites the layer alone
// over the lower cache and maps the result between the two keys in one pass. Where
// the stack above does not blend in proportion (checked against two more keys), a
// Piecewise key set holds the stack at six uniform levels whose sample values the
// curve fitting places, and the pass maps the result along the pieces between them;
// they are kept only when the fitting measured their error within a step or so.
// While the layer's mask is edited (mask mode) the keys hold the stack with the whole
// mask at 0 and at 1, and the pass blends them by the mask stack, where the stack
// follows the mask in proportion; elsewhere at six fitted mask levels (Piecewise).
// Inside a group the stack below the layer is what the group holds below it, often
// translucent: a Linear key set then also holds the final with the layer's composite
// transparent, and the pass weighs the opaque keys against it by the composite's
// coverage, where the stack is straight in colour and coverage (checked; a
// one-component channel's (value, alpha) composites are weighed as grey colours, the
// same way). Keys are made for the edited layer (a paint layer, an adjustment, or a group: an adjustment
// inside a group edits the group) under the root or inside groups that are neither
// pass-through nor carving; the live pass composites it alone over the stack below
// it. They are made at full tile size (outside mask mode Piecewise ones over an opaque
// stack below, or over a group translucent where its layer part-covers it when the stack
// below the group is opaque: the live pass then reads the levels at the opaque input the
// group's composite stands for), and never under an adjustment that reads its
// neighbours (keys of uniform inputs cannot stand for a blur above); everything else,
// and every channel whose keys are missing, is rendered by the graph compositor this
// class derives from: the user always sees the correct composite.
//
// Main thread only, except the compression jobs (QuantumCompression.h).

#include "texproject/compositor/BufferPool.h"
#include "texproject/compositor/GraphCompositor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace qorv {

class Image;
class Layer;
class ProjectVRAMDetails;
class TextureCompressJob;

// The error of a key set against the real stack: per input-level bin the rms error,
// the overall rms and the largest bin; rms and max -1 when nothing was measured.
struct QCErrorData {
    float bins[256] = {};
    float rms = -1.0f;
    float max = -1.0f;

    bool measured() const { return rms >= 0.0f; }
    // The single figure the curve fitting minimises.
    float badness() const { return 1.5f * rms + 0.5f * max; }
    // Reduces the histogram the GPU writes: 256 bins of {sum of squared errors, texel
    // count} as unsigned 32-bit words. An empty bin stays 0; a histogram without any
    // counted texel is unmeasured.
    static QCErrorData fromHistogram(const uint32_t words[512]);
};

class QuantumCompositor : public GraphCompositor {
public:
    enum CurveMode : uint32_t { Linear = 0, Piecewise = 1, PiecewiseAlpha = 2, Intersection = 3 };
    static const char* nameForCurveMode(uint32_t mode);

    // Process-wide tuning values; nothing in the program changes them.
    static uint32_t gChannelMask;        // channels allowed for key sets
    static float mNormalExtrapolation;   // tilt of the Normal-channel keys
    static float mWatermark;             // passed to every render pass
    static bool mAllowRGBA;              // allow four-channel curves

    struct Key {
        SmartReference<TextureResource> image;
        float inputValue = 0.0f;
        float inputAlpha = 0.0f;
    };

    // Everything about one channel of one tile. Copies share the textures and the
    // pending compression jobs.
    struct KeySet {
        static constexpr uint8_t kDefaultSamples[6] = {0, 51, 102, 153, 204, 255};

        KeySet();
        ~KeySet();
        KeySet(const KeySet&) = default;
        KeySet& operator=(const KeySet&) = default;

        // 0: input sample value 0, 1: input sample value 5, 2: fully transparent input
        // (the layer adding nothing).
        Key keys[3];
        SmartReference<TextureResource> keyBlue[3];
        Key alphaKeys[3];
        SmartReference<TextureResource> alphaKeyBlue[3];
        SmartReference<TextureResource> spareImage;
        SmartReference<TextureResource> curves[3];
        SmartReference<TextureResource> curveBlue[3];
        std::vector<SmartReference<TextureCompressJob>> compressJobs;
        bool splitBlue = true;
        bool fourChannelCurves = false;
        uint32_t curveMode = Piecewise;
        uint32_t channel = 0xFFFFFFFFu;
        bool finalized = false;
        UDIMTile tile = UDIMTile::npos;
        uint64_t baseHash = 0;
        uint64_t layerHash = 0;
        uint64_t configHash = 0;
        SmartReference<TextureResource> noiseReference;
        SmartReference<TextureResource> noiseReferenceAlpha;
        // The stack below the quantum layer, over which it is composited live.
        SmartReference<TextureResource> lowerCache;
        // Where that stack is translucent (the layer inside a group, over what the group
        // holds below it): the final with the layer's composite replaced by transparent
        // black, which the live pass weighs against the opaque keys by the composite's
        // coverage. Null over an opaque stack.
        SmartReference<TextureResource> transparentKey;
        // Piecewise keys where the layer's group is translucent (its layer part-covers
        // it) over an opaque stack: what the group's parent holds below the group. Over
        // it a composite r gives the final of the opaque input s + r.a (r - s), which the
        // levels hold; null otherwise.
        SmartReference<TextureResource> groupBacking;
        // Nothing lies below the layer in its parent (the lower cache is transparent
        // black): the live composite of the layer then has no backing, as in the stack.
        bool nothingBelow = false;
        // No keys can stand for this stack (until it changes): the stack below the
        // quantum layer is not opaque, or its Piecewise keys could not be made.
        bool needsCurves = false;
        uint8_t sampleValues[6] = {0, 51, 102, 153, 204, 255};
        // Sample-value sets already measured (packSampleValues) with their badness.
        std::map<uint64_t, float> triedSampleValues;
        bool converged = false;
        QCErrorData errorData;
        float initialBadness = -1.0f;
        float bestBadness = 9999999.0f;
        float linearBadness = 9999999.0f;
        float piecewiseBadness = 999999.0f;
        float rgbaBadness = 9999999.0f;
        // Key images made at 256 x 256 while fitting, by input level.
        SmartReference<TextureResource> levelCache[256];

        // Byte i shifted left by 8 i.
        static uint64_t packSampleValues(const uint8_t values[6]);
        void setSampleValues(const uint8_t values[6]);
        void resetSampleValues(QuantumCompositor* compositor);
        // Gives the level images back to the compositor's pool (when given).
        void clearLevelCache(QuantumCompositor* compositor);
        // Drops every image and pending job; with resetSamples the fitting starts over.
        void clear(bool resetSamples, QuantumCompositor* compositor);
        // Whether every image the curve mode needs exists (the transparent key and the
        // alpha keys are not needed in mask mode).
        bool complete(const QuantumCompositor* compositor) const;
        void getValsAsFloats(float out[6]) const;
        // Megabytes of every image held.
        float getVRAMUsage() const;
        // Every image held, under "Compositor Data", each reference counted (a texture
        // two slots share counts twice).
        void collectVRAMDetails(ProjectVRAMDetails* details) const;
        // Marks every pending job cancelled and forgets them (QuantumCompression.cpp).
        void cancelJobs();
        // BC4/BC5 on the GPU at once, BC7 queued (QuantumCompression.cpp).
        void compressTextures(QuantumCompositor* compositor);
        // Swaps finished BC7 results in and drops finished jobs (QuantumCompression.cpp).
        void checkCompressionFinished(QuantumCompositor* compositor);
    };

    class QuantumTileData : public SmartReferenceObject {
    public:
        QuantumTileData(QuantumCompositor* owner, const UDIMTile& tile, uint32_t width, uint32_t height);
        ~QuantumTileData() override;

        // Every key set's jobs cancelled and its images recycled; the working sets
        // dropped; the owner's excluded channels reset and all channels queued.
        void clearPairs(QuantumCompositor* compositor);
        // Stores the size; true when it differs from the stored one.
        bool checkResize(uint32_t newWidth, uint32_t newHeight);
        // The project's painting tile of this tile (a stand-alone active one when the
        // project paints none), 256 x 256 when small (the fitting's size), else the
        // stored size.
        PaintingTile getPaintingTile(bool small) const;

        KeySet keySets[kChannelCount];
        std::map<uint32_t, KeySet> workingKeySets;
        SmartReference<TextureResource> interpolatorCache;
        // The quantum layer composited over the lower cache, kept for the next render.
        SmartReference<TextureResourceSet> layerResults;
        uint32_t width = 0;
        uint32_t height = 0;
        QuantumCompositor* compositor = nullptr;
        UDIMTile tile;
    };

    explicit QuantumCompositor(LayerProject* project);
    ~QuantumCompositor() override;

    // The factory the program installs: key-image compositors for 'QUAN', the graph
    // compositor's for every other type.
    static SmartReference<Compositor> create(LayerProject* project, uint32_t type);

    // The compositor made or gathered last; warns and returns null without one.
    static QuantumCompositor* current();
    static void setCurrent(QuantumCompositor* compositor);
    void makeCurrent() override { setCurrent(this); }

    // Whether the stroke being painted reads the stack the keys were made from (a clone
    // or smudge tool taking its paint from the layers): keys would show that stack as
    // it was before the stroke moved paint within it, so the graph compositor renders
    // meanwhile. The painting tools live above this library: the program registers the
    // question; null (the default) answers no.
    using StrokeReadsStack = bool (*)();
    static void setStrokeReadsStack(StrokeReadsStack query);
    static bool strokeReadsStack();

    // The layer being worked on (mask stacks and adjustment layers resolve to the
    // layer they belong to), or null when none can be served by key sets.
    Layer* getQuantumLayer() const;
    // Channels composited from key sets; never the Mask channel.
    ChannelBitmask getQuantumChannels() const;
    bool isLiveCompositor() const;
    // Channels the quantum layer blends as pass-through in a way the key sets cannot
    // stand for; 0 without a quantum layer.
    uint32_t populateExcludedChannels() const;

    // The tile's data, made on first use; null (and nothing made) for a tile the
    // project does not paint.
    QuantumTileData* getTileData(const UDIMTile& tile);
    const QuantumTileData* getTileData(const UDIMTile& tile) const;
    void forEachTile(const std::function<void(QuantumTileData*)>& step);
    void forEachTile(const std::function<void(const QuantumTileData*)>& step) const;
    float getVRAMUsage() const;
    // The key sets of every tile and the tiles' scratch textures, under "Compositor Data".
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;

    // Key-set textures go back to the pool; the references are emptied.
    void recycleKeyset(KeySet& keySet);
    void recycle(SmartReference<TextureResource>& texture);
    BufferPool& getPool() { return mPool; }

    // The four 256 x 256 noise images behind them: 0 colour, 1 colour with an alpha
    // ramp along each row (BGRA8), 2 mono, 3 mono with the alpha ramp (RG8).
    static SmartReference<Image> makeTestImage(uint32_t which);
    // Those images as textures (tile 1001), made once per process by the first
    // compositor constructed on a device, released with the device: colour (0), the
    // same with the sRGB flag, mono (2), colour with the alpha ramp (1), mono with it (3).
    static SmartReference<TextureResource> mTestTex;
    static SmartReference<TextureResource> mTestTexSRGB;
    static SmartReference<TextureResource> mTestTexMono;
    static SmartReference<TextureResource> mTestTexAlpha;
    static SmartReference<TextureResource> mTestTexMonoAlpha;
    // Makes the five when mTestTex is still null and a device runs.
    static void makeTestTextures();
    // mTestTexAlpha with alpha, else mTestTex (made first when missing).
    static SmartReference<TextureResource> getTestTexture(bool alpha);

    // Undo hand-over of the tile data and the edited layer (shared, not copied), under
    // a key of the project's owner, so that one project's keys never reach another.
    static constexpr uint64_t kStasisKey = 0xCD07F4BAE42CBD0Dull;
    uint64_t getStasisKey() const;
    void stasisGather() const override;
    void checkStasis();

    // Every channel goes to the graph compositor until key sets can be generated.
    ChannelBitmask render(const TextureResourceSet* clip, const Config& config) override;
    void clearCaches() override;

    // The channels the last render composited from key sets.
    ChannelBitmask lastKeyChannels;

    bool maskMode = false;
    bool lowerCacheMode = false;
    uint64_t quantumLayerId = 0;
    ChannelBitmask excludedChannels;

    // Joins the background compression queues (QuantumCompression.cpp); the program
    // calls it at exit before other statics go. Safe without queues or twice.
    static void shutdownCompressionQueues();

    // sixteenBit: a 16-bit key (RGBA16 or RG16) becomes RG16 in `key` and its blue
    // plane R16 in `blue`, exactly. Otherwise a key of RGBA16, RG16, BGRA8 or RG8 whose
    // sides are whole blocks becomes BC5 of its first two components and BC4 of its
    // third. The alpha is dropped (keys are opaque); the old key goes back to the pool.
    // False, nothing changed, for other formats or sizes or when a pass fails.
    bool splitKey(SmartReference<TextureResource>& key, SmartReference<TextureResource>& blue,
                  bool sixteenBit = true);
    // A key of a one- or two-component final kept in one component: R16 with
    // sixteenBit (exact), else BC4 blocks when its sides are whole blocks; from RG16,
    // RGBA16, RG8 or BGRA8. The old key goes back to the pool; false, nothing changed,
    // otherwise.
    bool collapseKey(SmartReference<TextureResource>& key, bool sixteenBit);
    // A collapsed key in the pool texture of `format` (the channel's compositing one) as
    // (value, 1, 0, 1); give it back with recycle. Null without a key.
    SmartReference<TextureResource> expandKey(const TextureResource* key, uint8_t format);
    // The two halves as one texture from the pool: RGBA16 for RG16, BGRA8 for RG8 or
    // BC5, alpha 1; give it back with recycle. Null for a missing half or, with an
    // error in the log, any other format.
    SmartReference<TextureResource> deTrelk(const TextureResource* rg, const TextureResource* blue);

    // What the progress window names a tile's key generation by the project's tile
    // mode: "Processing material <tile index>", "Processing tile <UDIM number>", else
    // "Processing layer".
    static std::string progressTextForTile(int32_t tileMode, const UDIMTile& tile);

private:
    // Key generation runs inside the project's recomposite: a progress window opens
    // with the first tile whose keys are made and closes at the end of the render.
    // Each tile owns an equal share of the bar, in tile-data order.
    void setMajorProgressText(const char* text);
    void setMajorProgress(const UDIMTile& tile);
    void setTileProgressText(const char* text);
    // The bar at the given fraction of the current channel's part of the tile's share
    // (a fitting fills the first half of it, the full-size images the second).
    void setChannelProgress(float fraction);
    void closeProgress();

    // A new edited layer or a switch into or out of mask mode empties every tile's
    // working sets and re-reads which channels the layer can serve.
    void validateQuantumLayer();
    // The channel of the tile from its key set, made first (at full size) when missing
    // or stale; the layer's live input at the tile's size >> level. False (nothing
    // written) when the keys cannot stand for the stack.
    bool renderKeyChannel(Layer& layer, uint32_t channel, const UDIMTile& tile, uint32_t level);
    bool generateLinearKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile);
    // Where the stack above does not blend in proportion: the curve fitting places six
    // sample values at 256 x 256 against the stack over a noise input (QuantumCurveFit.h),
    // then the stack is rendered at those values at full size. With mayBeLinear the
    // straight blend between the end levels is measured first: below a badness of 1.5
    // it stands for the stack (Linear keys at full size), below 2.0 it is the figure the
    // search must beat, and it is kept when the search ends above it.
    bool generatePiecewiseKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile,
                               bool mayBeLinear = true);
    // Whether the channel's Piecewise keys on the tile may keep four-channel curves:
    // they cost the final's n components again, out of a budget of twice the components
    // of the tile's key channels (at least 12) less what their keys take (n for a
    // Linear channel, 2n for any other, n more for four-channel curves of a channel
    // before this one, which had the first pick), this channel counted as Piecewise; none
    // without mAllowRGBA (QuantumCurveBudget.cpp).
    bool fourChannelCurvesFit(uint32_t channel, const UDIMTile& tile);
    // The curve data of a Piecewise key set from the stack at its six levels (keys 0 and
    // 1 hold levels 0 and 5, samples their sample values): curve c holds colour
    // component c in one image of the levels' size, taken from the pool unless the slot
    // already holds one of that size and format: with fourChannel its four middle levels
    // (BGRA8), else one tent off the straight line between the end levels (R16,
    // half the memory, one value). single (a one-component channel): only curve 0,
    // curves 1 and 2 the white texture. False, the slots left as they were, when a level
    // is missing or the pass cannot run (QuantumCurveData.cpp).
    bool generateCurveData(TextureResource* const levels[6], SmartReference<TextureResource> curves[3], bool single,
                           bool fourChannel, const uint8_t samples[6]);
    // Piecewise keys follow each component of the final along its own curve, fitted at
    // grey inputs: they stand only for a stack in which a component of the final depends
    // on that component of the layer's composite alone. Blends and adjustments above
    // that mix components (normals or directions renormalised, hues turned) break it:
    // `final` (the stack at the coloured, opaque `input`) must equal, component by
    // component, the stack at the greys of its components. One-component channels pass.
    bool componentsFollowAlone(Layer& layer, uint32_t channel, const PaintingTile& tile, const vec4& input,
                               const std::vector<float>& final);
    // Inside a group whose stack is translucent where the blends above bend: Piecewise
    // keys over the group's backing, when the stack is opaque below the group and a
    // part-covered composite gives the final of its opaque equivalent (checked at two
    // inputs); false (the graph compositor draws) otherwise.
    bool generateBackedPiecewiseKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile);
    // While the layer's mask is edited: the stack with the whole mask replaced by 0 and
    // 1, used where two values between them land where those ends predict (the stack
    // then follows the mask in proportion); the live pass blends them by the mask.
    // Elsewhere Piecewise keys along six mask levels, fitted as for the composite.
    bool generateMaskKeys(KeySet& keySet, Layer& layer, uint32_t channel, const PaintingTile& tile);
    // The stack with the quantum layer's composite replaced by the input (or the
    // texture): its own blend, opacity and mask left out for the render. atLayer: the
    // render stops there, giving what the layer's parent holds after it; stopAt (an
    // ancestor of the layer) stops it there instead, giving what that one's parent holds.
    SmartReference<TextureResource> renderOverridden(Layer& layer, uint32_t channel, const PaintingTile& tile,
                                                     const vec4& input, const rux::Texture* texture,
                                                     bool atLayer = false, Layer* stopAt = nullptr);
    // The key set of the channel and tile that the project's other key-image compositor
    // holds for the same stack (whole, or found not to stand for it); null otherwise.
    const KeySet* partnerKeySet(uint32_t channel, const UDIMTile& tile, uint64_t stack, uint64_t config) const;
    // What the keys of a channel and tile depend on in the stack: every layer but the
    // quantum one, the quantum layer's place and the tile's size.
    uint64_t keyStackHash(const Layer& layer, uint32_t channel, const PaintingTile& tile) const;
    // And in the channel's set-up: its final format (how keys are stored, split or in
    // blocks) and its compositing format (colour space and depth the stack renders in).
    // The layer's blend, channel enable and content are not in it: key renders replace
    // them, and the live pass reads them from the layer.
    uint64_t keyConfigHash(uint32_t channel) const;

    std::map<UDIMTile, SmartReference<QuantumTileData>> mTileData;
    BufferPool mPool;
    // Keys were made during the current render.
    bool mKeysMade = false;
    bool progressOpen = false;
    std::string majorProgressText;
    float majorProgressBase = 0.0f;
    // The tile whose generation the window names, and the place of the channel being
    // made among the channels drawn from keys (1-based) and their count.
    UDIMTile mProgressTile = UDIMTile::npos;
    uint32_t mProgressChannel = 0;
    uint32_t mProgressChannelCount = 0;
};

// Megabytes of a texture as the key sets count them: texels x bits / 8, four thirds of
// that with mip levels; 0 for none.
float quantumTextureMegabytes(const TextureResource* texture);

// True when every child of the group blends the channel "Standard", or is itself a
// "Pass-Thru" group of that kind: the group then composites as if it were not
// pass-through.
bool groupCanBeTreatedAsNonPassThrough(const Layer* group, uint32_t channel);

} // namespace qorv
