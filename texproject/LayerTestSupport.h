/*
 * Provides an effect that stands in for real layer effects and a scoped factory that makes layers
 * receive it. Tests set the effect's public fields to choose its answers, and read its counters,
 * stored arguments and journal to see which calls the layer made. The factory object replaces the
 * global effect factory when built and puts the former one back when destroyed, so it has to exist
 * before the layers under test allocate their effects.
 */
#pragma once

// Test support: a layer effect that records what the layer asks of it.

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "render/ToolState.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"

#include <string>
#include <vector>

namespace qorv::testing {

// An effect that stores one value in a block of its own, enough to see that the layer
// writes and reads its effects in order and makes them by type code.
class RecordingEffect : public LayerEffect {
public:
    explicit RecordingEffect(uint32_t type) : mType(type) {}
    uint32_t getType() const override { return mType; }
    // The parameter hides the member, hence `this->`. The owner is a plain pointer and is not kept
    // alive by the effect.
    void setOwner(Layer* owner) override { this->owner = owner; }
    // Must agree with read() on the block name, the key and the type of the value. The effect id
    // and the answer flags are not stored.
    void write(Serializer& serializer) const override
    {
        WriteBlock block("TestFx", serializer);
        block.write("value", value);
        block.commit();
    }
    void read(Serializer& serializer) override
    {
        ReadBlock block("TestFx", serializer);
        block.read("value", &value);
    }
    // Carries over the type, the value and the effect id; all other fields start at their
    // defaults. A clone therefore has no owner and writes to no journal until a test gives it one,
    // and it shares its source's id until regenerateUID() is called.
    SmartReference<LayerEffect> clone() const override
    {
        auto* copy = new RecordingEffect(mType);
        copy->value = value;
        copy->effectUid = effectUid;
        return SmartReference<LayerEffect>(copy);
    }
    // Differs by channel but not by tile. With the default seed, channel 2 and value 5 it gives
    // 0x1234 ^ 0x200000000 ^ 5 = 0x200001231.
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return hashSeed ^ (uint64_t(channel) << 32) ^ value;
    }
    void updateChildrenLayers(bool) override { ++childUpdates; }
    bool isSolidBlack() const override { return solidBlack; }
    void readFinalize() override { note("readFinalize"); }
    void sceneReadFinalize(uint16_t) override { note("sceneReadFinalize"); }
    void hierarchyFinalize() override { note("hierarchyFinalize"); }
    void scaleSceneUnits(float) override { note("scaleSceneUnits"); }
    void convertChannelGradients(uint32_t, bool) override { note("convertChannelGradients"); }
    bool dependsOnMesh() const override { return readsMesh; }
    void collectMaterialRefs(std::vector<SmartReference<Material>>&, bool) const override
    {
        note("collectMaterialRefs");
    }
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>&) const override
    {
        note("collectTextureRefs");
    }
    void collectVRAMDetails(ProjectVRAMDetails*) const override { note("collectVRAMDetails"); }
    uint32_t materialChanged(Material*, bool) override
    {
        note("materialChanged");
        return 0;
    }
    bool isRasterized() const override { return rasterized; }
    bool isAdjustment() const override { return adjustment; }
    bool needsNeighbours() const override { return neighbours; }
    bool isIsolated() const override { return isolated; }
    // An effect without an id stays without one, yet the call is counted.
    void regenerateUID() override
    {
        ++regenerated;
        if (effectUid)
            effectUid = Layer::generateUID();
    }
    uint64_t getUID() const override { return effectUid; }
    // Colours for other indices are dropped, so color0 shows the last one given for index 0.
    void setColor(uint32_t index, const vec4& color) override
    {
        if (index == 0)
            color0 = color;
    }
    void resetColors() override { ++colorResets; }
    void setMaterial(Material* m) override { material = m; }
    // The path is recorded before the result is decided, so failed loads are listed too. A test
    // gets a failure by putting "broken" anywhere in the path.
    bool loadFromBrush(const std::string& path) override
    {
        brushPaths.push_back(path);
        return path.find("broken") == std::string::npos;
    }
    // Appends to what the caller already has. The list is kept, so a second call places the same
    // tools again.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override
    {
        for (const SmartReference<VPTool>& t : toolsToPlace)
            tools.push_back(t);
    }
    void cloneFinalize() override { ++cloneFinalized; }
    void copyPreservedData(LayerEffect* previous) override { preservedFrom = previous; }
    bool isRelevantWhenHidden(uint32_t, const UDIMTile&, uint32_t) const override { return relevantHidden; }

    Layer* owner = nullptr;
    uint32_t value = 0;
    int childUpdates = 0;
    // Changing the seed changes the hash for all channels, which lets a test make the effect look
    // edited without touching its stored value.
    uint64_t hashSeed = 0x1234;
    bool solidBlack = false;
    bool relevantHidden = false;
    bool rasterized = false;
    bool adjustment = false;
    bool neighbours = false;
    bool isolated = false;
    LayerEffect* preservedFrom = nullptr;
    int regenerated = 0;
    // The id the project's integrity check sees; 0 for none.
    uint64_t effectUid = 0;
    // The negative components show that setColor() has not yet been called for index 0.
    // resetColors() is merely counted and does not bring them back.
    vec4 color0 = vec4(-1.0f, -1.0f, -1.0f, -1.0f);
    int colorResets = 0;
    Material* material = nullptr;
    std::vector<std::string> brushPaths;  // every preset loadFromBrush was given, in order
    std::vector<SmartReference<VPTool>> toolsToPlace;
    int cloneFinalized = 0;
    bool readsMesh = false;
    // Where the calls of the tree's events are noted, as "<name> <call>".
    std::vector<std::string>* journal = nullptr;
    std::string name;

private:
    // Can be called from const methods because it changes the journal behind the pointer, not the
    // effect. Effects that share one journal leave their calls in the order made: one named "a"
    // adds "a readFinalize". Without a journal nothing is noted.
    void note(const char* call) const
    {
        if (journal)
            journal->push_back(name + " " + call);
    }

public:

private:
    uint32_t mType;
};

// Installs a factory of recording effects for its lifetime: every kind but `refused`
// is made, each with an effect id of its own when `withIds`.
class ScopedRecordingEffects {
public:
    explicit ScopedRecordingEffects(bool withIds = false, uint32_t refused = 0x3f3f3f3f)
    {
        LayerEffectFactory f;
        // The settings are captured by value, since the factory is used after the constructor's
        // parameters are gone. The refused type yields null, which lets a test see how a layer
        // copes with an effect that cannot be made.
        f.allocateByType = [withIds, refused](uint32_t type, Layer* owner) -> SmartReference<LayerEffect> {
            if (type == refused)
                return nullptr;
            auto* e = new RecordingEffect(type);
            e->setOwner(owner);
            if (withIds)
                e->effectUid = Layer::generateUID();
            return SmartReference<LayerEffect>(e);
        };
        // Sync points get no id, even with `withIds`.
        f.allocateSyncPoint = [](Layer* owner) -> SmartReference<LayerEffect> {
            auto* e = new RecordingEffect(0x53505400);
            e->setOwner(owner);
            return SmartReference<LayerEffect>(e);
        };
        // Keeps the former factory for the destructor. Nested scopes must end in reverse order, or
        // an outer factory would be put back too early.
        mPrevious = setLayerEffectFactory(std::move(f));
    }
    ~ScopedRecordingEffects() { setLayerEffectFactory(std::move(mPrevious)); }
    // Not copyable, as a second object would restore a factory as well.
    ScopedRecordingEffects(const ScopedRecordingEffects&) = delete;
    ScopedRecordingEffects& operator=(const ScopedRecordingEffects&) = delete;

private:
    LayerEffectFactory mPrevious;
};

}  // namespace qorv::testing
