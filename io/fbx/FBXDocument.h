#pragma once

// The object graph of an FBX file, built over its node tree.
//
// Objects are the children of "Objects" (models, node attributes, geometry, materials,
// deformers, curves...), each with a 64-bit id, a name, a class ("Model") and a subclass
// ("Mesh"). "Connections" link a source object to a destination object ("OO") or to one
// of its properties ("OP"); id 0 is the scene's root node.
//
// Property look-up follows the format's three levels: the object's own "Properties70",
// then the property template that "Definitions" gives its class, then our table of the
// defaults the format documents for the properties we read. "Modified" means present in
// the object's own "Properties70".
//
// The model hierarchy (each model's parent and children) is checked once, when the
// document is built: a parent chain that comes back to itself is cut at the link that
// closes the loop, with a warning, so every walk over it ends.
//
// A document refers into the tree it was built from: the tree must outlive it.
// Not thread-bound; a built document is only read.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/fbx/FBXTree.h"

namespace qorv {

struct FBXObject;

struct FBXConnection {
    FBXObject* object = nullptr;  // the other end
    std::string property;         // for "OP" links: the property of the destination
};

struct FBXObject {
    int64_t id = 0;
    std::string name;       // "Cube"
    std::string className;  // the record name: "Model", "Geometry", "NodeAttribute"...
    std::string subClass;   // "Mesh", "Light", "Camera", "Null", "LimbNode", "Skin"...
    const FBXNode* node = nullptr;                 // null for the root
    const FBXNode* properties = nullptr;           // its own "Properties70", or null
    const FBXNode* templateProperties = nullptr;   // its class template's, or null
    std::vector<FBXConnection> sources;       // objects connected to this one, in file order
    std::vector<FBXConnection> destinations;  // objects this one is connected to
    // Model hierarchy (models and the root only).
    FBXObject* parent = nullptr;
    std::vector<FBXObject*> children;

    bool isModel() const { return className == "Model"; }
    // The array held by the child node `name` of this object's node, or null when the
    // child is missing or holds no array.
    const FBXProperty* childArray(const char* childName) const {
        const FBXNode* c = node ? node->child(childName) : nullptr;
        const FBXProperty* p = c ? c->property(0) : nullptr;
        return p && p->isArray() ? p : nullptr;
    }
};

class FBXDocument {
public:
    // Builds the graph. Damaged links (unknown ids, loops) are skipped with a warning in
    // warnings(); building itself cannot fail.
    explicit FBXDocument(const FBXTree& tree);
    FBXDocument(const FBXDocument&) = delete;
    FBXDocument& operator=(const FBXDocument&) = delete;

    const FBXTree& tree() const { return mTree; }
    FBXObject& root() { return mRoot; }
    const FBXObject& root() const { return mRoot; }
    // Null when no object has that id.
    const FBXObject* object(int64_t id) const;
    const std::vector<FBXObject*>& objects() const { return mObjectList; }
    const std::vector<std::string>& warnings() const { return mWarnings; }

    // Objects connected to `to` of the class (any when null), optionally only those linked to
    // one of its properties (property "" means object-to-object links only).
    static std::vector<const FBXObject*> sourcesOf(const FBXObject& to, const char* className,
                                                   const char* property = nullptr);
    // The first such source, or null.
    static const FBXObject* firstSource(const FBXObject& to, const char* className, const char* property = nullptr);
    // The model's attribute: the first connected node attribute or geometry.
    static const FBXObject* attributeOf(const FBXObject& model);

    // "GlobalSettings" as an object (no id), for property look-up; null when absent.
    const FBXObject* globalSettings() const { return mGlobal.node ? &mGlobal : nullptr; }

    // Splits a stored object name: "Name\x00\x01Class" (binary) or "Class::Name" (ASCII).
    static std::string objectName(const std::string& stored);

private:
    void readDefinitions();
    void readObjects();
    void readConnections();
    void buildHierarchy();
    void warn(std::string text) { mWarnings.push_back(std::move(text)); }

    const FBXTree& mTree;
    FBXObject mRoot;
    FBXObject mGlobal;
    std::vector<FBXObject> mStorage;
    std::vector<FBXObject*> mObjectList;
    std::unordered_map<int64_t, FBXObject*> mById;
    // Definitions: class -> (template name, its "Properties70").
    std::unordered_map<std::string, std::vector<std::pair<std::string, const FBXNode*>>> mTemplates;
    std::vector<std::string> mWarnings;
};

// Property look-up over the three levels. Every getter takes the fallback used when no
// level has the property (the table below covers what the readers ask for; the fallback
// argument is for anything else).
class FBXProperties {
public:
    // The "P" record: own, template or null (the default table is not a record).
    static const FBXNode* find(const FBXObject& object, const char* name);
    static bool isModified(const FBXObject& object, const char* name);

    static double getDouble(const FBXObject& object, const char* name, double fallback = 0.0);
    static int64_t getInt(const FBXObject& object, const char* name, int64_t fallback = 0);
    static bool getBool(const FBXObject& object, const char* name, bool fallback = false);
    // Three values (vectors and colours).
    static void getVector(const FBXObject& object, const char* name, double out[3]);
    static std::string getString(const FBXObject& object, const char* name, const char* fallback = "");

    // The default the format documents for a property, by name; false when not in the table.
    static bool defaultValue(const char* name, double out[3]);
};

}  // namespace qorv
