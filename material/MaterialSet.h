#pragma once

// The program's materials. Stand-in until the material model arrives: a material is
// a name and its text form (kept as given), materials live in a scene's set by name,
// and groups list their members. Start-up's template material does not exist yet.

#include "core/Function.h"
#include "core/SmartReference.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {

class MaterialGroup;
class Serializer;

// The animation blocks of one material; none are written yet.
class MaterialAnimator {
public:
    void write(Serializer&) const {}
    void read(Serializer&) {}
};

class Material : public SmartReferenceObject {
public:
    // The text form every material starts from until the template material exists.
    static constexpr const char* kDefaultText = "";

    explicit Material(const std::string& name, const std::string& text) : name(name), text(text) {}
    ~Material() override;

    // The text form for a serializer hint (the stand-in keeps one form).
    std::string toString(uint16_t) const { return text; }
    // Moves the material out of its group (if any) into `group` (may be null).
    void setGroup(MaterialGroup* group);
    MaterialGroup* getGroup() const { return mGroup; }
    void scaleUnits(float) {}

    std::string name;
    std::string text;
    MaterialAnimator animator;

private:
    MaterialGroup* mGroup = nullptr;
};

class MaterialGroup : public SmartReferenceObject {
public:
    explicit MaterialGroup(const std::string& name) : name(name) {}
    ~MaterialGroup() override;

    std::string name;
    bool collapsed = false;
    // In display order; a member leaves when it joins another group or dies.
    std::vector<Material*> members;
};

class MaterialSet {
public:
    MaterialSet() = default;
    MaterialSet(const MaterialSet&) = delete;
    MaterialSet& operator=(const MaterialSet&) = delete;

    // True when the template material was loaded.
    static bool loadTemplateMaterial();

    // The material of that name ("Default" for null or empty) when it exists;
    // otherwise a new one from `text` (or the default text), stored under the name.
    SmartReference<Material> create(const char* name = nullptr, const char* text = nullptr);
    // The material of that name, or null.
    Material* get(const char* name) const;
    // Empties the set.
    void clearCache();
    // In name order.
    void iterate(const Function<void(Material*)>& visit) const;
    size_t size() const { return mMaterials.size(); }

private:
    std::map<std::string, SmartReference<Material>> mMaterials;
};

}  // namespace qorv
