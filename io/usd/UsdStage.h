#pragma once
// A composed USD stage: a root layer with its sublayers, references, payloads (all
// loaded), variant selections, inherits and specializes, read at the default time.
// Prims are composed on demand; a Prim handle stays valid while its stage lives.
// Not thread-safe: one thread uses a stage at a time.

#include "io/usd/UsdLayer.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qorv::usd {

class Stage;
struct PrimNode;

class Prim {
public:
    Prim() = default;
    Prim(Stage* stage, PrimNode* node) : mStage(stage), mNode(node) {}
    explicit operator bool() const { return mNode != nullptr; }

    const std::string& name() const;
    const std::string& path() const;
    const std::string& typeName() const;
    Stage* stage() const { return mStage; }

    // The children that the default predicate keeps (active, loaded, defined, not
    // abstract), instance proxies included, in composed order.
    std::vector<Prim> children() const;
    // The parent prim (the pseudo-root for top-level prims); invalid for the pseudo-root.
    Prim parent() const;
    // Every composed child, whatever its specifier or activation.
    std::vector<Prim> allChildren() const;
    bool isActive() const;
    bool isDefined() const;   // its composed specifier is "def"
    bool isAbstract() const;  // its composed specifier is "class"

    // Whether the type is the schema or derives from it ("Mesh" is an "Xformable").
    bool isA(const char* schema) const;
    // Whether the API schema is applied, by name ("MaterialBindingAPI", "LightAPI"),
    // or built into the prim's type.
    bool hasAPI(const char* api) const;

    // Whether an attribute of that name is authored in any layer (or declared).
    bool hasAttribute(const std::string& name) const;
    // The strongest authored default value; else the fallback of the prim's schema, or
    // of an API schema applied to it (the light and shaping APIs); null when none exists.
    const Value* attribute(const std::string& name) const;
    // The asset path of the strongest authored default, anchored to the layer that
    // authors it and normalized; empty when it is unauthored, not an asset, remote
    // ("http://") or names no existing file. A path into a package comes back as
    // written ("a.usdz[tex.png]"): it names no file of its own.
    std::string resolvedAsset(const std::string& name) const;
    // The declared type name of an authored attribute ("texCoord2f[]"), or empty.
    std::string attributeTypeName(const std::string& name) const;
    // A metadata value of an attribute ("interpolation"), the strongest authored one.
    const Value* attributeMetadata(const std::string& name, const std::string& key) const;
    // The composed targets of a relationship, as absolute paths on this stage.
    std::vector<std::string> relationshipTargets(const std::string& name) const;
    // The composed connections of an attribute ("inputs:diffuseColor.connect"), as
    // absolute property paths on this stage ("/Looks/Tex.outputs:rgb").
    std::vector<std::string> connections(const std::string& name) const;
    // The names of the relationships authored on the prim, in the order first met.
    std::vector<std::string> relationshipNames() const;
    // A metadata value of a relationship ("bindMaterialAs"), the strongest authored one.
    const Value* relationshipMetadata(const std::string& name, const std::string& key) const;
    std::vector<std::string> attributeNames() const;

private:
    std::vector<std::string> composedTargets(const std::string& name, bool relationship) const;

    Stage* mStage = nullptr;
    PrimNode* mNode = nullptr;
};

// A layer and the layers it pulls in as sublayers, strongest first.
struct LayerStack {
    std::vector<const Layer*> layers;
    const Layer* root() const { return layers.empty() ? nullptr : layers.front(); }
};

class Stage {
public:
    // Opens the layer at the path (USDA) and composes it. Null with a reason when the
    // root layer cannot be read; a missing or broken referenced layer is a warning.
    // At most `maxPrims` prims are composed (a warning past it).
    static std::unique_ptr<Stage> open(const std::string& path, std::string& error, size_t maxPrims = kMaxPrims);
    ~Stage();

    Prim pseudoRoot();
    // The prim at an absolute path, composed as far as needed; invalid when absent.
    Prim primAtPath(const std::string& path);
    // The stage metadata with the schema fallbacks ("Y", 0.01).
    std::string upAxis() const;
    double metersPerUnit() const;
    const Layer& rootLayer() const { return *mRootStack->root(); }

    // Composition warnings (missing layers, cycles, limits), also logged.
    const std::vector<std::string>& warnings() const { return mWarnings; }

    // Limits that bound hostile stages.
    static constexpr size_t kMaxLayers = 1024;        // distinct layers per stage
    static constexpr size_t kMaxSitesPerPrim = 1024;  // contributing specs per prim
    static constexpr size_t kMaxSublayerDepth = 64;
    // Composed prims per stage: arcs can multiply a small file's prims without end.
    static constexpr size_t kMaxPrims = 1000000;
    static constexpr size_t kMaxLayerBytes = size_t(1) << 31;

    // Internal to the stage and its prims.
    struct Impl;
    Impl& impl() { return *mImpl; }

private:
    Stage();
    std::unique_ptr<Impl> mImpl;
    const LayerStack* mRootStack = nullptr;
    std::vector<std::string> mWarnings;
    size_t mMaxPrims = kMaxPrims;
    friend struct Impl;
};

// Reads one layer file (USDA, crate, or the first member of a USDZ package) without
// composing. False with a reason.
bool readLayerFile(const std::string& path, Layer& out, std::string& error);

}  // namespace qorv::usd
