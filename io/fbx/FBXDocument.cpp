/*
 * Turns a parsed FBX node tree into a graph of linked objects and answers property queries on it.
 * The constructor runs its steps in a fixed order: templates are collected first, objects are
 * created and matched to them, connections are then resolved by id, and the model hierarchy is
 * derived from those connections last. Objects and property records point into the tree instead of
 * copying it. Bad ids and parent loops add a warning and are passed over, so construction goes on.
 * FBXProperties then looks a name up in the object's own record, its template and finally a table
 * of built-in defaults.
 */
#include "io/fbx/FBXDocument.h"

#include <cctype>
#include <cstring>

namespace qorv {

namespace {

// Defaults the format documents for the properties our readers ask for (what a writer may
// leave out of both the object and its template).
struct DefaultEntry {
    // Compared by exact text, spaces and case included. The object's class plays no part, so one
    // name has one default for all classes.
    const char* name;
    // Scalars use the first slot only, and the other two are filler unless the property is read
    // with getVector.
    double value[3];
};

const DefaultEntry kDefaults[] = {
    // Models
    {"Lcl Translation", {0, 0, 0}},
    {"Lcl Rotation", {0, 0, 0}},
    {"Lcl Scaling", {1, 1, 1}},
    {"RotationOffset", {0, 0, 0}},
    {"RotationPivot", {0, 0, 0}},
    {"ScalingOffset", {0, 0, 0}},
    {"ScalingPivot", {0, 0, 0}},
    {"PreRotation", {0, 0, 0}},
    {"PostRotation", {0, 0, 0}},
    {"RotationOrder", {0, 0, 0}},
    {"RotationActive", {0, 0, 0}},
    {"InheritType", {0, 0, 0}},
    {"GeometricTranslation", {0, 0, 0}},
    {"GeometricRotation", {0, 0, 0}},
    {"GeometricScaling", {1, 1, 1}},
    {"Visibility", {1, 0, 0}},
    {"Show", {1, 0, 0}},
    {"Visibility Inheritance", {1, 0, 0}},
    // Lights
    {"Color", {1, 1, 1}},
    {"LightType", {0, 0, 0}},
    {"Intensity", {100, 0, 0}},
    {"CastShadows", {1, 0, 0}},
    {"InnerAngle", {0, 0, 0}},
    {"OuterAngle", {45, 0, 0}},
    {"NearAttenuationEnd", {0, 0, 0}},
    {"FarAttenuationStart", {0, 0, 0}},
    {"FarAttenuationEnd", {0, 0, 0}},
    {"DecayStart", {0, 0, 0}},
    // Cameras
    {"FieldOfView", {25.114999771118164, 0, 0}},
    {"ApertureMode", {2, 0, 0}},
    {"FocalLength", {34.89327621672628, 0, 0}},
    {"FilmWidth", {0.816, 0, 0}},
    {"FilmHeight", {0.612, 0, 0}},
    {"UseDepthOfField", {0, 0, 0}},
    {"FocusDistance", {200, 0, 0}},
    // Surface materials
    {"DiffuseColor", {0.8, 0.8, 0.8}},
    {"DiffuseFactor", {1, 0, 0}},
    {"EmissiveColor", {0, 0, 0}},
    {"EmissiveFactor", {1, 0, 0}},
    {"AmbientColor", {0.2, 0.2, 0.2}},
    {"SpecularColor", {0.2, 0.2, 0.2}},
    {"SpecularFactor", {1, 0, 0}},
    {"ShininessExponent", {20, 0, 0}},
    {"TransparencyFactor", {0, 0, 0}},
    {"TransparentColor", {0, 0, 0}},
    {"Opacity", {1, 0, 0}},
    // Global settings
    {"UpAxis", {1, 0, 0}},
    {"UpAxisSign", {1, 0, 0}},
    {"FrontAxis", {2, 0, 0}},
    {"FrontAxisSign", {1, 0, 0}},
    {"CoordAxis", {0, 0, 0}},
    {"CoordAxisSign", {1, 0, 0}},
    {"UnitScaleFactor", {1, 0, 0}},
    {"TimeMode", {0, 0, 0}},
    {"CustomFrameRate", {-1, 0, 0}},
    // Deformers
    {"DeformPercent", {0, 0, 0}},
};

// Which template of a class with several applies to an object, by its subclass.
const char* templateForSubclass(const std::string& subClass) {
    // The result is compared with the template names read from the file. Null means the subclass
    // doesn't decide, and readObjects then goes by the class.
    if (subClass == "Light") return "FbxLight";
    if (subClass == "Camera") return "FbxCamera";
    if (subClass == "Mesh") return "FbxMesh";
    if (subClass == "Null") return "FbxNull";
    if (subClass == "LimbNode" || subClass == "Root" || subClass == "Limb") return "FbxSkeleton";
    if (subClass == "Skin") return "FbxSkin";
    if (subClass == "Cluster") return "FbxCluster";
    if (subClass == "BlendShape") return "FbxBlendShape";
    if (subClass == "BlendShapeChannel") return "FbxBlendShapeChannel";
    return nullptr;
}

// Null covers both a missing property and one of another type, so callers need a single test.
const std::string* stringAt(const FBXNode& n, size_t i) {
    const FBXProperty* p = n.property(i);
    return p && p->isString() ? &p->s : nullptr;
}

// Lowercased so that "Lambert" and "lambert" compare equal. A material without the record gives an
// empty string, which readObjects treats as not lambert.
std::string shadingModel(const FBXNode& material) {
    const FBXNode* model = material.child("ShadingModel");
    const std::string* text = model ? stringAt(*model, 0) : nullptr;
    std::string lower = text ? *text : std::string();
    for (char& c : lower)
        c = char(tolower((unsigned char)c));
    // tolower takes an int that must fit an unsigned char, hence the cast for bytes above 127 in
    // the loop above.
    return lower;
}

}  // namespace

std::string FBXDocument::objectName(const std::string& stored) {
    // The length 2 is needed: built from the literal alone, the string would end at the zero byte
    // and be empty, and an empty string is found at position 0 of any name.
    size_t binarySplit = stored.find(std::string("\0\1", 2));
    if (binarySplit != std::string::npos)
        return stored.substr(0, binarySplit);
    // Splits at the first "::" only, so "Model::Rig::Bone" keeps "Rig::Bone".
    size_t asciiSplit = stored.find("::");
    if (asciiSplit != std::string::npos)
        return stored.substr(asciiSplit + 2);
    return stored;
}

FBXDocument::FBXDocument(const FBXTree& tree) : mTree(tree) {
    mRoot.name = "RootNode";
    // The root counts as a model, so a link to id 0 passes the same isModel() test as a link to an
    // ordinary parent.
    mRoot.className = "Model";
    // mGlobal has no template, so its look-ups go from its own properties straight to the default
    // table. Without the node it stays empty and globalSettings() returns null.
    if (const FBXNode* settings = tree.root.child("GlobalSettings")) {
        mGlobal.node = settings;
        mGlobal.className = "GlobalSettings";
        mGlobal.properties = settings->child("Properties70");
    }
    // Each step reads what the one before it stored: templates are needed to create objects, ids
    // to resolve connections, and destinations to find parents.
    readDefinitions();
    readObjects();
    readConnections();
    buildHierarchy();
}

const FBXObject* FBXDocument::object(int64_t id) const {
    // The root is not in mById, so id 0 has to be answered here.
    if (id == 0)
        return &mRoot;
    auto it = mById.find(id);
    return it == mById.end() ? nullptr : it->second;
}

void FBXDocument::readDefinitions() {
    const FBXNode* definitions = mTree.root.child("Definitions");
    if (!definitions)
        return;
    // Templates keep file order within a class, and readObjects relies on that when it takes the
    // first as the starting choice. Several ObjectType records for one class add to the same list.
    for (const FBXNode& type : definitions->children) {
        const std::string* className = type.name == "ObjectType" ? stringAt(type, 0) : nullptr;
        if (!className)
            continue;
        for (const FBXNode& t : type.children) {
            const std::string* templateName = t.name == "PropertyTemplate" ? stringAt(t, 0) : nullptr;
            if (!templateName)
                continue;
            if (const FBXNode* p70 = t.child("Properties70"))
                mTemplates[*className].push_back({*templateName, p70});
        }
    }
}

void FBXDocument::readObjects() {
    const FBXNode* objects = mTree.root.child("Objects");
    if (!objects)
        return;
    // mById, mObjectList and the connections hold pointers into mStorage, so it must never
    // reallocate. One slot for each child is enough, since a child adds at most one object.
    mStorage.reserve(objects->children.size());
    for (const FBXNode& n : objects->children) {
        const FBXProperty* id = n.property(0);
        if (!id || !id->isNumber()) {
            warn("object \"" + n.name + "\" without an id skipped");
            continue;
        }
        // Id 0 belongs to the root. With a repeated id the first object wins, and later ones are
        // dropped along with their properties.
        if (id->asInt() == 0 || mById.count(id->asInt())) {
            warn("object \"" + n.name + "\" with a duplicate id " + std::to_string(id->asInt()) + " skipped");
            continue;
        }
        mStorage.emplace_back();
        FBXObject& o = mStorage.back();
        o.id = id->asInt();
        o.node = &n;
        o.className = n.name;
        if (const std::string* name = stringAt(n, 1))
            o.name = objectName(*name);
        // The name and subclass are optional; a missing one leaves an empty string.
        if (const std::string* sub = stringAt(n, 2))
            o.subClass = *sub;
        o.properties = n.child("Properties70");
        auto templates = mTemplates.find(o.className);
        if (templates != mTemplates.end() && !templates->second.empty()) {
            // Starts from the class's first template, which stays in use when no better match is
            // found.
            o.templateProperties = templates->second.front().second;
            // The subclass decides first: a NodeAttribute with subclass "Light" looks for
            // "FbxLight". Materials whose subclass gives no answer are told apart by shading
            // model, and anything but lambert counts as Phong.
            std::string wanted;
            if (const char* bySub = templateForSubclass(o.subClass))
                wanted = bySub;
            else if (o.className == "Material")
                wanted = shadingModel(n) == "lambert" ? "FbxSurfaceLambert" : "FbxSurfacePhong";
            for (const auto& [name, p70] : templates->second)
                if (name == wanted)
                    o.templateProperties = p70;
        }
        mById[o.id] = &o;
        mObjectList.push_back(&o);
    }
}

void FBXDocument::readConnections() {
    const FBXNode* connections = mTree.root.child("Connections");
    if (!connections)
        return;
    for (const FBXNode& c : connections->children) {
        const std::string* kind = stringAt(c, 0);
        const FBXProperty* src = c.property(1);
        const FBXProperty* dst = c.property(2);
        // Records that are too short, or have the wrong types or another name, are ignored without
        // a warning, unlike the unknown ids below.
        if (c.name != "C" || !kind || !src || !dst || !src->isNumber() || !dst->isNumber())
            continue;
        bool toProperty = *kind == "OP" || *kind == "PP";
        // object() is const because callers only read the graph. The objects themselves are
        // members of this document, and their link lists are still being filled.
        FBXObject* from = const_cast<FBXObject*>(object(src->asInt()));
        FBXObject* to = const_cast<FBXObject*>(object(dst->asInt()));
        // The root may only be a destination. As a source it would hang below another object, and
        // the hierarchy would lose its top.
        if (!from || !to || from == &mRoot) {
            warn("connection " + std::to_string(src->asInt()) + " -> " + std::to_string(dst->asInt()) +
                 " names an unknown object");
            continue;
        }
        // Stays empty for object links, and that emptiness is what later tells them apart from
        // property links.
        std::string property;
        if (toProperty)
            if (const std::string* p = stringAt(c, 3))
                property = *p;
        // Stores the link on both ends with the same property name, so the name on a source's
        // entry still refers to the destination's property.
        to->sources.push_back({from, property});
        from->destinations.push_back({to, property});
    }
}

void FBXDocument::buildHierarchy() {
    // Each model's parent: its first object link to a model (or the root).
    for (FBXObject* o : mObjectList) {
        if (!o->isModel())
            continue;
        // Models without a usable parent link hang under the root, so after this loop no model has
        // a null parent.
        o->parent = &mRoot;
        // Property links are passed over, so a model that only drives another model's property
        // doesn't become its child. Later parent links are ignored too.
        for (const FBXConnection& d : o->destinations)
            if (d.property.empty() && d.object->isModel()) {
                o->parent = d.object;
                break;
            }
    }
    // Cut loops: walk each chain once; meeting a model of the chain being walked means the
    // last link closed a loop.
    std::unordered_map<const FBXObject*, int> state;  // 1 on the current path, 2 done
    // Holds the models of the current walk in order, so the last entry is the one whose link led
    // back into the chain.
    std::vector<FBXObject*> path;
    for (FBXObject* o : mObjectList) {
        // Models finished in an earlier walk are skipped. Each model therefore enters a path once,
        // which keeps the work linear even for one very long chain.
        if (!o->isModel() || state[o])
            continue;
        path.clear();
        FBXObject* at = o;
        // Ends at the root, at a model finished earlier, or at one on this same path. Only the
        // last case is a loop.
        while (at != &mRoot && state[at] == 0) {
            state[at] = 1;
            path.push_back(at);
            at = at->parent;
        }
        if (at != &mRoot && state[at] == 1) {
            // With A under B and B under A, the walk from A gives the path A, B and comes back to
            // A. B is the last entry and moves to the root, while A stays under B. A model that is
            // its own parent is cut the same way.
            FBXObject* last = path.back();
            warn("parent loop at \"" + last->name + "\" broken");
            last->parent = &mRoot;
        }
        // Marks the whole path done, so later chains that run into it stop there and don't report
        // the loop again.
        for (FBXObject* p : path)
            state[p] = 2;
    }
    // Filled only after the loops are cut, so the child lists agree with the final parents.
    // Children come in the order of the objects in the file.
    for (FBXObject* o : mObjectList)
        if (o->isModel())
            o->parent->children.push_back(o);
}

std::vector<const FBXObject*> FBXDocument::sourcesOf(const FBXObject& to, const char* className, const char* property) {
    std::vector<const FBXObject*> out;
    for (const FBXConnection& s : to.sources) {
        // Null skips a filter, while an empty property is a real filter that matches object links
        // only.
        if (className && s.object->className != className)
            continue;
        if (property && s.property != property)
            continue;
        out.push_back(s.object);
    }
    return out;
}

// Applies the same filters as sourcesOf, but stops at the first match and builds no list.
const FBXObject* FBXDocument::firstSource(const FBXObject& to, const char* className, const char* property) {
    for (const FBXConnection& s : to.sources)
        if ((!className || s.object->className == className) && (!property || s.property == property))
            return s.object;
    return nullptr;
}

const FBXObject* FBXDocument::attributeOf(const FBXObject& model) {
    // Geometry connected directly to a model counts as its attribute, just like a NodeAttribute.
    // Link order decides when there are several.
    for (const FBXConnection& s : model.sources)
        if (s.property.empty() && (s.object->className == "NodeAttribute" || s.object->className == "Geometry"))
            return s.object;
    return nullptr;
}

// ---- properties ----

namespace {

const FBXNode* findIn(const FBXNode* p70, const char* name) {
    if (!p70)
        return nullptr;
    // The first record with the name wins if it is repeated.
    for (const FBXNode& p : p70->children) {
        const FBXProperty* key = p.property(0);
        if (key && key->isString() && key->s == name)
            return &p;
    }
    return nullptr;
}

// Value k of a "P" record (after name, type, label and flags).
const FBXProperty* value(const FBXNode* p, size_t k) {
    // Accepts a null record, so getters can pass on the result of find() unchecked. Value 0 is
    // property 4 of the record.
    return p ? p->property(4 + k) : nullptr;
}

}  // namespace

const FBXNode* FBXProperties::find(const FBXObject& object, const char* name) {
    // An own record hides the template's entirely. If its value is missing or of the wrong type,
    // the getters go on to the default table and not back to the template.
    if (const FBXNode* own = findIn(object.properties, name))
        return own;
    return findIn(object.templateProperties, name);
}

bool FBXProperties::isModified(const FBXObject& object, const char* name) {
    return findIn(object.properties, name) != nullptr;
}

// Leaves out untouched when it returns false, so callers must supply their own value then.
bool FBXProperties::defaultValue(const char* name, double out[3]) {
    for (const DefaultEntry& e : kDefaults)
        if (strcmp(e.name, name) == 0) {
            out[0] = e.value[0];
            out[1] = e.value[1];
            out[2] = e.value[2];
            return true;
        }
    return false;
}

double FBXProperties::getDouble(const FBXObject& object, const char* name, double fallback) {
    const FBXProperty* v = value(find(object, name), 0);
    if (v && v->isNumber())
        return v->asDouble();
    double d[3];
    // The table comes before the caller's fallback: "Intensity" without a record gives 100
    // whatever fallback is passed.
    return defaultValue(name, d) ? d[0] : fallback;
}

int64_t FBXProperties::getInt(const FBXObject& object, const char* name, int64_t fallback) {
    const FBXProperty* v = value(find(object, name), 0);
    if (v && v->isNumber())
        return v->asInt();
    double d[3];
    // The cast truncates, so a fractional default such as 25.11 would read as 25.
    return defaultValue(name, d) ? int64_t(d[0]) : fallback;
}

bool FBXProperties::getBool(const FBXObject& object, const char* name, bool fallback) {
    const FBXProperty* v = value(find(object, name), 0);
    // Tested as a double, so 0.5 counts as true instead of being cut to 0 first.
    if (v && v->isNumber())
        return v->asDouble() != 0.0;
    if (v && v->isString())  // ASCII writers may spell booleans as T / Y
        return v->s == "T" || v->s == "Y" || v->s == "1";
    double d[3];
    return defaultValue(name, d) ? d[0] != 0.0 : fallback;
}

void FBXProperties::getVector(const FBXObject& object, const char* name, double out[3]) {
    const FBXNode* p = find(object, name);
    if (p) {
        const FBXProperty* x = value(p, 0);
        const FBXProperty* y = value(p, 1);
        const FBXProperty* z = value(p, 2);
        // All three values must be numbers. A partly valid record is ignored as a whole, so out
        // never mixes file values with defaults.
        if (x && y && z && x->isNumber() && y->isNumber() && z->isNumber()) {
            out[0] = x->asDouble();
            out[1] = y->asDouble();
            out[2] = z->asDouble();
            return;
        }
    }
    // A name outside the table gives zeros, so out is written on every path.
    if (!defaultValue(name, out))
        out[0] = out[1] = out[2] = 0.0;
}

std::string FBXProperties::getString(const FBXObject& object, const char* name, const char* fallback) {
    const FBXProperty* v = value(find(object, name), 0);
    // The default table holds numbers only, so strings go straight to the fallback.
    return v && v->isString() ? v->s : std::string(fallback);
}

}  // namespace qorv
