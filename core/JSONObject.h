#pragma once

// In-memory JSON documents.
//
// A JSONObject is a light handle on one item of a cJSON tree: copying it shares
// the tree, and the tree lives as long as any handle to any of its items. Handles
// derived from a handle (members, children, parents) share its tree.
//
// Stored conventions:
//   vectors   {"x":..,"y":..[,"z":..[,"w":..]]}
//   matrices  {"line_0":vec4,..,"line_3":vec4}, line k holding floats 4k..4k+3
//   colours   {"r":..,"g":..,"b":..[,"a":..]} as integers 0..255 for 0..1
// Member names are matched without regard to letter case by every getter and
// every update.
//
// Trees and handles carry no lock and plain reference counts: one thread at a
// time per tree. A handle to an item stays usable while the item is in its tree;
// the only way to take an item out is detachChild, which hands it to a new tree.

#include "core/SmartReference.h"

#include <string>
#include <vector>

struct cJSON;

namespace qorv {

// Owns one cJSON tree and deletes it with the last reference.
class JSONRef : public SmartReferenceObject {
public:
    explicit JSONRef(cJSON* tree) : mTree(tree) {}
    ~JSONRef() override;

    JSONRef(const JSONRef&) = delete;
    JSONRef& operator=(const JSONRef&) = delete;

    cJSON* tree() const { return mTree; }

private:
    cJSON* mTree;
};

class JSONObject {
public:
    // An empty handle: no tree.
    JSONObject() = default;

    // Reads and parses the file at path ("%" path variables are expanded).
    // A file that does not open leaves the handle empty; text that does not
    // parse (malformed, truncated, nested too deeply) is logged and leaves a
    // handle that holds a tree reference without a tree. Neither is valid.
    explicit JSONObject(const char* path);

    // Replaces whatever the handle held by a new tree whose root is an empty object.
    void initStorage();

    // A tree and an item of it are held.
    bool isValid() const;
    bool isArray() const;

    // Writes toString() to path as one whole file: the previous file stays intact
    // unless the new text was written completely. False for an invalid handle or
    // when the file could not be written.
    bool writeFile(const char* path) const;

    // The item printed with one member per line and tab indentation; empty text
    // when no item is held.
    std::string toString() const;

    // The item's member name; empty for array elements and roots.
    std::string getName() const;

    // --- Navigation (results share the tree) --------------------------------
    int getChildCount() const;                   // objects and arrays alike
    JSONObject operator[](unsigned index) const;  // empty handle when out of range
    JSONObject firstChild() const;                // empty handle when childless
    // The following item in the parent; after the last one the handle keeps the
    // tree but holds no item. Empty handle when this one is not valid.
    JSONObject nextSibling() const;
    // Steps a child handle on to its next sibling; returns the previous handle.
    JSONObject operator++(int);

    bool hasObject(const char* name) const;
    // The member of that name; a missing member gives a handle that shares the
    // tree but holds no item, an invalid handle gives an empty handle.
    JSONObject getObject(const char* name) const;
    // The item holding this one as a direct child; empty for a root.
    JSONObject findParent() const;

    // --- Typed getters ------------------------------------------------------
    // False (output untouched) when the handle is invalid, the member is missing
    // or holds another type.
    bool get(const char* name, int& value) const;  // truncated, saturated to 32 bits
    bool get(const char* name, float& value) const;
    bool get(const char* name, bool& value) const;
    bool get(const char* name, std::string& value) const;

    // Components are read and written in order x, y, z, w and reading stops at the
    // first missing one (already written components stay written); true when all are read.
    bool getVec2(const char* name, float* value) const;
    bool getVec3(const char* name, float* value) const;
    bool getVec4(const char* name, float* value) const;
    bool getMatrix(const char* name, float* value16) const;
    // Written only when every component is present.
    bool getColor3(const char* name, float* value) const;
    bool getColor4(const char* name, float* value) const;

    // True for true, a number other than 0 (NaN included), or any such item below.
    bool hasNonZero() const;

    // --- Setters ------------------------------------------------------------
    // An existing member of that name and the same kind is updated in place;
    // otherwise a new member is added (a member of another kind stays, and is
    // the one the getters then find). Nothing happens without an item.
    void set(const char* name, int value);
    void set(const char* name, float value);
    void set(const char* name, bool value);
    void set(const char* name, const char* value);
    void set(const char* name, const std::string& value);
    // The same, but a newly added member refers to name instead of copying it:
    // only for names that outlive the tree (text constants).
    void setCS(const char* name, int value);
    void setCS(const char* name, float value);
    void setCS(const char* name, bool value);
    void setCS(const char* name, const char* value);
    void setCS(const char* name, const std::string& value);

    // These always add a new member object, even when the name exists.
    void setVec2(const char* name, float x, float y);
    void setVec3(const char* name, float x, float y, float z);
    void setVec4(const char* name, float x, float y, float z, float w);
    void setVec2(const char* name, const float* value);
    void setVec3(const char* name, const float* value);
    void setVec4(const char* name, const float* value);
    void setMatrix(const char* name, const float* value16);
    // Components are scaled by 255 and rounded half away from zero; not clamped.
    void setColor3(const char* name, float r, float g, float b);
    void setColor4(const char* name, float r, float g, float b, float a);
    void setColor3(const char* name, const float* value);
    void setColor4(const char* name, const float* value);

    // --- Building -----------------------------------------------------------
    // Add an empty object / array member and return a handle to it (empty handle
    // when this one is not valid).
    JSONObject createObject(const char* name);
    JSONObject createObjectCS(const char* name);
    JSONObject createArrayObject(const char* name);
    // Appends an empty object to an array item; empty handle for other items.
    JSONObject addArrayMember();
    // Appends a deep copy of other's item; false when either handle is invalid.
    bool addArrayMemberByCopy(const JSONObject& other);
    // Adds a deep copy of other's item under name; false when either handle is
    // invalid or name is null.
    bool addObjectByCopy(const JSONObject& other, const char* name);
    // A deep copy of the item as the root of a new tree.
    JSONObject duplicate() const;
    // Takes child's item out of this item's children and makes it the root of a
    // new tree held by child. False (nothing changes) when it is not a direct child.
    // Other handles to the detached items keep referring to the old tree and must
    // not be used afterwards.
    bool detachChild(JSONObject& child);

    // --- Whole-document operations for presets ------------------------------
    // String items below this one that name existing image, material or model
    // files (directly, after path variable expansion, or against the project folder).
    std::vector<JSONObject> collectFilenames() const;
    // Distinct texts, in document order, of those items that point into the
    // content library.
    std::vector<std::string> collectLibraryRefs() const;
    // Copies the files the document names into destFolder (each file name once)
    // and points the members at them: absolutePrefix + name for absolute
    // references, relativePrefix + name for relative ones and for members named
    // "relfile". Content-library references and array elements are left alone.
    void bundleAssets(const char* absolutePrefix, const char* relativePrefix, const char* destFolder);
    // Every named string member below this item whose value equals text exactly
    // gets replacement as its value; array elements are left alone.
    void replaceString(const char* text, const char* replacement);

private:
    friend struct JOHelp;

    JSONObject(const SmartReference<JSONRef>& tree, cJSON* item) : root(tree), node(item) {}

    // Adds item under name (copied, or by reference when constName); deletes item
    // and returns null when it cannot be added.
    cJSON* addMember(const char* name, cJSON* item, bool constName);
    void setNumber(const char* name, double value, bool constName);
    void setBool(const char* name, bool value, bool constName);
    void setString(const char* name, const char* value, bool constName);
    bool getVec(const char* name, float* value, int count) const;
    void setVec(const char* name, const float* value, int count);
    void setColor(const char* name, const float* value, int count);
    bool getColor(const char* name, float* value, int count) const;
    JSONObject validOrEmpty() const;

    SmartReference<JSONRef> root;
    cJSON* node = nullptr;
};

// The recursive steps of the document walks.
struct JOHelp {
    // The item among candidate's descendants that has target's item as a direct child.
    static JSONObject findParent(const JSONObject& candidate, const JSONObject& target);
    // Appends every childless string item below item, depth-first in document order.
    static void collectStrings(const JSONObject& item, std::vector<JSONObject>& out);
    static void replaceString(const JSONObject& item, const char* text, const char* replacement);
};

}  // namespace qorv
