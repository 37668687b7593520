/*
 * Reads, edits and writes JSON documents through light handles over a cJSON tree. A handle pairs a
 * shared root, which owns the tree, with a pointer to one node in it; navigation and building
 * return handles on the same root, while duplicate and detachChild give their result a root of its
 * own. A failed lookup yields a handle for which isValid is false, and calls on such a handle
 * return nothing or do nothing, so chains end quietly. Setters change an existing item in place or
 * add one through addMember, and the whole-document operations share one iterative walk over the
 * descendants.
 */
#include "core/JSONObject.h"

#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"

#include <cjson/cJSON.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace qorv {

namespace {

// These key tables are static, so cJSON may keep pointers to the names instead of copies. Each has
// four entries, which bounds the count passed to the vector and colour helpers.
const char* const kVectorKeys[4] = {"x", "y", "z", "w"};
const char* const kColorKeys[4] = {"r", "g", "b", "a"};
const char* const kMatrixKeys[4] = {"line_0", "line_1", "line_2", "line_3"};
// Texts containing this token are listed by collectLibraryRefs and left untouched by bundleAssets.
const char* const kLibraryToken = "%ZARUDIDEDIZ%";

// The integer cJSON keeps beside a number: truncated toward zero, saturated to
// 32 bits. Computed here so a NaN never reaches a float-to-int conversion.
int saturatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Doubles beyond the float range become infinities instead of an undefined conversion.
float toFloat(double value)
{
    // NaN fails both comparisons and passes through the final cast as NaN.
    if (value > static_cast<double>(FLT_MAX))
        return INFINITY;
    if (value < -static_cast<double>(FLT_MAX))
        return -INFINITY;
    return static_cast<float>(value);
}

// Writes both number fields together, because the int getter reads valueint and the float getter
// reads valuedouble. Setting only one would make the getters disagree.
void storeNumber(cJSON* item, double value)
{
    item->valuedouble = value;
    item->valueint = saturatedInt(value);
}

cJSON* makeNumber(double value)
{
    // Created as zero and then filled by storeNumber, so new and updated numbers follow the same
    // conversion rules. Returns null when allocation fails.
    cJSON* item = cJSON_CreateNumber(0.0);
    if (item)
        storeNumber(item, value);
    return item;
}

// Replaces a string item's text with a fresh copy (value may point into the old text).
bool storeText(cJSON* item, const char* value)
{
    // The copy is complete before the old text is released. If allocation fails the item keeps its
    // old text and the result is false.
    const size_t length = std::strlen(value);
    char* copy = static_cast<char*>(cJSON_malloc(length + 1));
    if (!copy)
        return false;
    std::memcpy(copy, value, length + 1);
    // A reference item only borrows its text, so that text is not freed. The new copy belongs to
    // the item, so the flag is cleared below and cJSON_Delete will release it.
    if (!(item->type & cJSON_IsReference))
        cJSON_free(item->valuestring);
    item->valuestring = copy;
    item->type &= ~cJSON_IsReference;
    return true;
}

// Drops an item's member name (array elements have none).
void clearName(cJSON* item)
{
    // A constant name belongs to someone else and must not be freed. The flag goes together with
    // the pointer, so a name given later is not mistaken for a constant one.
    if (!(item->type & cJSON_StringIsConst))
        cJSON_free(item->string);
    item->string = nullptr;
    item->type &= ~cJSON_StringIsConst;
}

// A copied asset keeps its name inside the destination folder only when the name
// cannot climb out of it, hide itself or carry control bytes.
bool isSafeFileName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    // Read as unsigned so that UTF-8 bytes above 127 do not turn negative and get rejected as
    // control characters.
    for (unsigned char c : name) {
        if (c < 32 || c == 127 || c == '/' || c == '\\')
            return false;
    }
    return true;
}

// "stem_2.ext", "stem_3.ext", ... for the n-th different file sharing one name.
std::string numberedName(const std::string& name, int n)
{
    // Only the last dot splits the name: "a.tar.gz" with 2 becomes "a.tar_2.gz". A name without a
    // dot just gets the number at its end.
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return stem + "_" + std::to_string(n) + ext;
}

// Walks every descendant of item, depth-first in document order, without recursion so
// that a deeply nested document cannot exhaust the stack. visit returns false to stop.
template <class Visit>
void forEachDescendant(cJSON* item, Visit&& visit)
{
    // For {"a":{"b":1},"c":2} the walk visits a, stores c here, goes down to b, finds no sibling
    // and takes c back. The item passed in is not visited, nor are its own siblings.
    std::vector<cJSON*> pending;  // siblings still to visit at each open level
    cJSON* current = item ? item->child : nullptr;
    while (current || !pending.empty()) {
        if (!current) {
            current = pending.back();
            pending.pop_back();
            continue;
        }
        // The item's links are read after visit returns, so visit may change text but must not
        // free, detach or move the item.
        if (!visit(current))
            return;
        if (current->child) {
            if (current->next)
                pending.push_back(current->next);
            current = current->child;
        } else {
            current = current->next;
        }
    }
}

}  // namespace

JSONRef::~JSONRef()
{
    // Releases the whole tree at once, which ends every node pointer into it. This is why a handle
    // carries the root beside its node.
    cJSON_Delete(mTree);
}

// ---------------------------------------------------------------------------
// Construction and files

JSONObject::JSONObject(const char* path)
{
    FileStream file(path, FileStream::Read);
    // Leaving here, as after a parse error, gives a handle whose isValid is false; callers test
    // that instead of catching an exception.
    if (!file.valid()) {
        // A missing file is the caller's ordinary case; something else in its place is not.
        if (path && FileSystem::folderExists(path))
            Log::error("JSONObject::JSONObject - %s is a folder, not a JSON file", path);
        return;
    }

    // Read until the stream runs dry rather than trusting the measured length:
    // special files and folders report lengths that have nothing to do with their bytes.
    std::string text;
    const int64_t chunk = 64 * 1024;
    for (;;) {
        const size_t used = text.size();
        // Grows by one chunk, reads into the new tail, then trims to what arrived. A negative
        // result counts as zero bytes, and a short read ends the loop.
        text.resize(used + chunk);
        const int64_t got = file.read(text.data() + used, chunk);
        text.resize(used + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got < chunk)
            break;
    }
    file.close();

    // The document is text: it ends at the first NUL byte, if any.
    text.resize(std::strlen(text.c_str()));
    const char* end = nullptr;
    // The last argument does not ask for the text to end after the first value, so trailing
    // content is accepted.
    cJSON* tree = cJSON_ParseWithLengthOpts(text.data(), text.size(), &end, false);
    // Set even when parsing failed and the tree is null, so isValid has to test the tree as well
    // as the root.
    root = SmartReference<JSONRef>(new JSONRef(tree));
    if (!tree) {
        long long offset = 0;
        // The offset is computed only when the parser's end pointer lies inside the text;
        // otherwise 0 is reported.
        if (end && end >= text.data() && end <= text.data() + text.size())
            offset = static_cast<long long>(end - text.data());
        Log::error("JSONObject::JSONObject - %s is not valid JSON (error near byte %lld of %zu)",
                   path, offset, text.size());
        return;
    }
    node = tree;
}

void JSONObject::initStorage()
{
    // If this returns null, node is null too and the handle stays invalid.
    cJSON* tree = cJSON_CreateObject();
    root = SmartReference<JSONRef>(new JSONRef(tree));
    node = tree;
}

bool JSONObject::isValid() const
{
    // A root without a node is a normal state: it is what a missed lookup or a step past the last
    // sibling leaves behind.
    return root && root->tree() && node;
}

bool JSONObject::isArray() const
{
    return isValid() && cJSON_IsArray(node);
}

bool JSONObject::writeFile(const char* path) const
{
    if (!isValid() || !path || !*path)
        return false;
    // Prints from this handle's node down, so calling this on a child writes only that subtree.
    const std::string text = toString();
    // The whole document or nothing: a failed write keeps the previous file.
    if (!writeFileAtomic(path, text.data(), text.size())) {
        Log::error("JSONObject::writeFile - could not write %s", path);
        return false;
    }
    return true;
}

std::string JSONObject::toString() const
{
    if (!isValid())
        return std::string();
    // cJSON allocates the printed text, so it is copied and then released with cJSON_free.
    char* printed = cJSON_Print(node);
    if (!printed)
        return std::string();
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

std::string JSONObject::getName() const
{
    // Array elements and a document's top node have no name and give an empty string.
    if (!isValid() || !node->string)
        return std::string();
    return node->string;
}

// ---------------------------------------------------------------------------
// Navigation

int JSONObject::getChildCount() const
{
    if (!isValid())
        return 0;
    int count = 0;
    // Children form a linked list without a stored length, so each call walks them all. Avoid it
    // as a loop condition.
    for (cJSON* child = node->child; child; child = child->next)
        ++count;
    return count;
}

JSONObject JSONObject::operator[](unsigned index) const
{
    if (!isValid())
        return JSONObject();
    // Walks from the first child, for arrays and objects alike, and gives an empty handle past the
    // end. To visit all children, firstChild and nextSibling avoid restarting the walk for each
    // index.
    cJSON* child = node->child;
    for (unsigned i = 0; child && i < index; ++i)
        child = child->next;
    if (!child)
        return JSONObject();
    return JSONObject(root, child);
}

JSONObject JSONObject::firstChild() const
{
    if (!isValid() || !node->child)
        return JSONObject();
    return JSONObject(root, node->child);
}

JSONObject JSONObject::nextSibling() const
{
    if (!isValid())
        return JSONObject();
    // After the last sibling the node is null, so isValid turns false and ends a loop over the
    // children.
    return JSONObject(root, node->next);
}

// Postfix form: the handle moves on to the next sibling and the caller gets its former position.
JSONObject JSONObject::operator++(int)
{
    JSONObject previous = *this;
    *this = nextSibling();
    return previous;
}

bool JSONObject::hasObject(const char* name) const
{
    // True for a member of whatever type, not only for objects. cJSON_GetObjectItem ignores letter
    // case, and so do the getters and setters that look names up with it.
    return isValid() && name && cJSON_GetObjectItem(node, name) != nullptr;
}

JSONObject JSONObject::getObject(const char* name) const
{
    if (!isValid())
        return JSONObject();
    return JSONObject(root, name ? cJSON_GetObjectItem(node, name) : nullptr);
}

JSONObject JSONObject::findParent() const
{
    if (!isValid() || node == root->tree())
        return JSONObject();
    // cJSON nodes have no link to their parent, so the search starts at the top of the tree and
    // may visit all of it.
    return JOHelp::findParent(JSONObject(root, root->tree()), *this);
}

// ---------------------------------------------------------------------------
// Typed getters

bool JSONObject::get(const char* name, int& value) const
{
    if (!isValid() || !name)
        return false;
    const cJSON* item = cJSON_GetObjectItem(node, name);
    // A missing member gives a null item, which the cJSON type tests accept and answer with false.
    // The typed getters then leave value unchanged, so a caller can preset a default.
    if (!cJSON_IsNumber(item))
        return false;
    value = item->valueint;
    return true;
}

bool JSONObject::get(const char* name, float& value) const
{
    if (!isValid() || !name)
        return false;
    const cJSON* item = cJSON_GetObjectItem(node, name);
    if (!cJSON_IsNumber(item))
        return false;
    value = toFloat(item->valuedouble);
    return true;
}

bool JSONObject::get(const char* name, bool& value) const
{
    if (!isValid() || !name)
        return false;
    const cJSON* item = cJSON_GetObjectItem(node, name);
    if (!cJSON_IsBool(item))
        return false;
    value = cJSON_IsTrue(item);
    return true;
}

bool JSONObject::get(const char* name, std::string& value) const
{
    if (!isValid() || !name)
        return false;
    const cJSON* item = cJSON_GetObjectItem(node, name);
    if (!cJSON_IsString(item) || !item->valuestring)
        return false;
    value = item->valuestring;
    return true;
}

// Reads up to four members x, y, z, w of a child object. The components are written as they are
// found, so a missing one returns false with the earlier ones already stored.
bool JSONObject::getVec(const char* name, float* value, int count) const
{
    if (!value)
        return false;
    const JSONObject vector = getObject(name);
    if (!vector.isValid())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!vector.get(kVectorKeys[i], value[i]))
            return false;
    }
    return true;
}

bool JSONObject::getVec2(const char* name, float* value) const { return getVec(name, value, 2); }
bool JSONObject::getVec3(const char* name, float* value) const { return getVec(name, value, 3); }
bool JSONObject::getVec4(const char* name, float* value) const { return getVec(name, value, 4); }

bool JSONObject::getMatrix(const char* name, float* value16) const
{
    if (!value16)
        return false;
    const JSONObject matrix = getObject(name);
    if (!matrix.isValid())
        return false;
    // Each row is an object of its own filling four consecutive floats; y of line_2 lands at index
    // 4 * 2 + 1 = 9.
    for (int row = 0; row < 4; ++row) {
        if (!matrix.getVec(kMatrixKeys[row], value16 + 4 * row, 4))
            return false;
    }
    return true;
}

bool JSONObject::getColor(const char* name, float* value, int count) const
{
    if (!value)
        return false;
    const JSONObject color = getObject(name);
    if (!color.isValid())
        return false;
    // All components are read before the first is written, so on failure value keeps its old
    // contents. They are read as int, so a fraction in the file is dropped.
    int components[4] = {};
    for (int i = 0; i < count; ++i) {
        if (!color.get(kColorKeys[i], components[i]))
            return false;
    }
    // Undoes the scaling by 255 in setColor: a stored 128 comes back as about 0.502.
    for (int i = 0; i < count; ++i)
        value[i] = static_cast<float>(components[i]) * 0.003921569f;
    return true;
}

bool JSONObject::getColor3(const char* name, float* value) const { return getColor(name, value, 3); }
bool JSONObject::getColor4(const char* name, float* value) const { return getColor(name, value, 4); }

bool JSONObject::hasNonZero() const
{
    if (!isValid())
        return false;
    // Only true and non-zero numbers count; strings, null and empty containers do not.
    auto nonZero = [](const cJSON* item) {
        if (cJSON_IsTrue(item))
            return true;
        // NaN compares unequal to 0 and so counts as non-zero.
        return cJSON_IsNumber(item) && item->valuedouble != 0.0;
    };
    // Tested separately because the walk covers descendants only, and this node may itself be a
    // plain value.
    if (nonZero(node))
        return true;
    bool found = false;
    // The walk stops at the first hit, so found is not overwritten by a later item.
    forEachDescendant(node, [&](cJSON* item) {
        found = nonZero(item);
        return !found;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Setters

cJSON* JSONObject::addMember(const char* name, cJSON* item, bool constName)
{
    if (!item)
        return nullptr;
    if (!isValid() || !name) {
        cJSON_Delete(item);
        return nullptr;
    }
    // With constName cJSON keeps the name pointer itself, so that string must outlive the tree;
    // otherwise cJSON makes a copy.
    const bool added = constName ? cJSON_AddItemToObjectCS(node, name, item)
                                 : cJSON_AddItemToObject(node, name, item);
    if (!added) {
        cJSON_Delete(item);
        return nullptr;
    }
    return item;
}

void JSONObject::setNumber(const char* name, double value, bool constName)
{
    if (!isValid() || !name)
        return;
    cJSON* item = cJSON_GetObjectItem(node, name);
    // A member that is already a number is changed in place, so it keeps its position and other
    // handles to it stay valid.
    if (cJSON_IsNumber(item)) {
        storeNumber(item, value);
        return;
    }
    addMember(name, makeNumber(value), constName);
}

void JSONObject::setBool(const char* name, bool value, bool constName)
{
    if (!isValid() || !name)
        return;
    cJSON* item = cJSON_GetObjectItem(node, name);
    if (cJSON_IsBool(item)) {
        // cJSON keeps the value type in the low byte and ownership flags above it. Masking only
        // that byte preserves the flags, such as the one saying that the name is not owned.
        item->type = (item->type & ~0xFF) | (value ? cJSON_True : cJSON_False);
        return;
    }
    addMember(name, cJSON_CreateBool(value), constName);
}

void JSONObject::setString(const char* name, const char* value, bool constName)
{
    if (!isValid() || !name || !value)
        return;
    cJSON* item = cJSON_GetObjectItem(node, name);
    if (cJSON_IsString(item)) {
        // The value may be this item's own current text, since storeText copies before it frees.
        storeText(item, value);
        return;
    }
    addMember(name, cJSON_CreateString(value), constName);
}

// An int or a float fits exactly in the double that setNumber takes.
void JSONObject::set(const char* name, int value) { setNumber(name, value, false); }
void JSONObject::set(const char* name, float value) { setNumber(name, value, false); }
void JSONObject::set(const char* name, bool value) { setBool(name, value, false); }
void JSONObject::set(const char* name, const char* value) { setString(name, value, false); }
// Passed on as a C string, so text after an embedded NUL is not stored.
void JSONObject::set(const char* name, const std::string& value) { setString(name, value.c_str(), false); }
// These pass constName as true: name has to stay alive as long as the tree, as a string literal
// does. It makes no difference when an existing member is updated in place.
void JSONObject::setCS(const char* name, int value) { setNumber(name, value, true); }
void JSONObject::setCS(const char* name, float value) { setNumber(name, value, true); }
void JSONObject::setCS(const char* name, bool value) { setBool(name, value, true); }
void JSONObject::setCS(const char* name, const char* value) { setString(name, value, true); }
void JSONObject::setCS(const char* name, const std::string& value) { setString(name, value.c_str(), true); }

void JSONObject::setVec(const char* name, const float* value, int count)
{
    if (!isValid() || !name || !value)
        return;
    cJSON* vector = cJSON_CreateObject();
    if (!vector)
        return;
    // The object is built completely before it is attached, so a failed allocation leaves the
    // document unchanged.
    for (int i = 0; i < count; ++i) {
        cJSON* component = makeNumber(value[i]);
        if (!component || !cJSON_AddItemToObjectCS(vector, kVectorKeys[i], component)) {
            // Neither piece belongs to the tree yet, so both are released here. Deleting a null
            // component does nothing.
            cJSON_Delete(component);
            cJSON_Delete(vector);
            return;
        }
    }
    addMember(name, vector, false);
}

void JSONObject::setVec2(const char* name, float x, float y)
{
    const float v[2] = {x, y};
    setVec(name, v, 2);
}

void JSONObject::setVec3(const char* name, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    setVec(name, v, 3);
}

void JSONObject::setVec4(const char* name, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    setVec(name, v, 4);
}

void JSONObject::setVec2(const char* name, const float* value) { setVec(name, value, 2); }
void JSONObject::setVec3(const char* name, const float* value) { setVec(name, value, 3); }
void JSONObject::setVec4(const char* name, const float* value) { setVec(name, value, 4); }

void JSONObject::setMatrix(const char* name, const float* value16)
{
    if (!isValid() || !name || !value16)
        return;
    // Attached first and filled afterwards. If creation fails the handle is empty and each setVec
    // returns at once.
    JSONObject matrix = createObject(name);
    for (int row = 0; row < 4; ++row)
        matrix.setVec(kMatrixKeys[row], value16 + 4 * row, 4);
}

void JSONObject::setColor(const char* name, const float* value, int count)
{
    if (!isValid() || !name || !value)
        return;
    cJSON* color = cJSON_CreateObject();
    if (!color)
        return;
    // An input of 0.5 becomes 127.5 and is stored as 128; 1.5 becomes 382.5 and is stored as 383.
    for (int i = 0; i < count; ++i) {
        // Rounded, not clamped: values outside 0..1 keep their meaning on the way back.
        cJSON* component = makeNumber(std::round(value[i] * 255.0f));
        if (!component || !cJSON_AddItemToObjectCS(color, kColorKeys[i], component)) {
            cJSON_Delete(component);
            cJSON_Delete(color);
            return;
        }
    }
    addMember(name, color, false);
}

void JSONObject::setColor3(const char* name, float r, float g, float b)
{
    const float v[3] = {r, g, b};
    setColor(name, v, 3);
}

void JSONObject::setColor4(const char* name, float r, float g, float b, float a)
{
    const float v[4] = {r, g, b, a};
    setColor(name, v, 4);
}

void JSONObject::setColor3(const char* name, const float* value) { setColor(name, value, 3); }
void JSONObject::setColor4(const char* name, const float* value) { setColor(name, value, 4); }

// ---------------------------------------------------------------------------
// Building

JSONObject JSONObject::createObject(const char* name)
{
    // addMember returns null on failure, which leaves a handle with a root but no node.
    // validOrEmpty swaps it for an empty one that does not hold on to the tree.
    return JSONObject(root, addMember(name, cJSON_CreateObject(), false)).validOrEmpty();
}

JSONObject JSONObject::createObjectCS(const char* name)
{
    return JSONObject(root, addMember(name, cJSON_CreateObject(), true)).validOrEmpty();
}

JSONObject JSONObject::createArrayObject(const char* name)
{
    return JSONObject(root, addMember(name, cJSON_CreateArray(), false)).validOrEmpty();
}

JSONObject JSONObject::validOrEmpty() const
{
    return isValid() ? *this : JSONObject();
}

JSONObject JSONObject::addArrayMember()
{
    // Appends an empty object and returns a handle to it, ready to be filled. On a node that is
    // not an array nothing is added.
    if (!isArray())
        return JSONObject();
    cJSON* member = cJSON_CreateObject();
    if (!member)
        return JSONObject();
    if (!cJSON_AddItemToArray(node, member)) {
        cJSON_Delete(member);
        return JSONObject();
    }
    return JSONObject(root, member);
}

bool JSONObject::addArrayMemberByCopy(const JSONObject& other)
{
    if (!isValid() || !other.isValid())
        return false;
    // Copied first, so a node may be appended to itself or to one of its descendants.
    cJSON* copy = cJSON_Duplicate(other.node, true);
    if (!copy)
        return false;
    // The duplicate carries the source's member name, which has no place in an array. When this
    // node is an object the name is kept and becomes the new member's name.
    if (cJSON_IsArray(node))
        clearName(copy);
    if (!cJSON_AddItemToArray(node, copy)) {
        cJSON_Delete(copy);
        return false;
    }
    return true;
}

bool JSONObject::addObjectByCopy(const JSONObject& other, const char* name)
{
    if (!isValid() || !other.isValid() || !name)
        return false;
    cJSON* copy = cJSON_Duplicate(other.node, true);
    // A failed duplication arrives as null, which addMember turns into false.
    return addMember(name, copy, false) != nullptr;
}

JSONObject JSONObject::duplicate() const
{
    if (!isValid())
        return JSONObject();
    cJSON* copy = cJSON_Duplicate(node, true);
    if (!copy)
        return JSONObject();
    // The copy gets its own root, so edits to either document do not affect the other, and each is
    // freed separately.
    return JSONObject(SmartReference<JSONRef>(new JSONRef(copy)), copy);
}

bool JSONObject::detachChild(JSONObject& child)
{
    if (!isValid() || !child.node)
        return false;
    // Looks through direct children only and compares node pointers, not names. A deeper
    // descendant, or a node from another tree, gives false and leaves child as it was.
    for (cJSON* item = node->child; item; item = item->next) {
        if (item != child.node)
            continue;
        // Unlinked before the new root takes it over; otherwise two trees would both own the item
        // and free it twice. The child handle keeps its node, now the top of its own document.
        cJSON_DetachItemViaPointer(node, item);
        child.root = SmartReference<JSONRef>(new JSONRef(item));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Whole-document operations

std::vector<JSONObject> JSONObject::collectFilenames() const
{
    std::vector<JSONObject> strings;
    JOHelp::collectStrings(*this, strings);

    std::vector<JSONObject> files;
    // A string is kept if its type is image, material or model and the file exists, either as
    // written or after conversion to an absolute path. Other strings in the document are thus not
    // mistaken for file references.
    for (JSONObject& item : strings) {
        const char* text = item.node->valuestring;
        if (!text || !*text)
            continue;
        if (!FileType::fileIsOfType(text, FileType::IMAGE_ALL) &&
            !FileType::fileIsOfType(text, FileType::MATERIAL_ALL) &&
            !FileType::fileIsOfType(text, FileType::MODEL_ALL))
            continue;
        if (FileSystem::fileExists(text) ||
            FileSystem::fileExists(FileSystem::makeAbsolutePath(text).c_str()))
            files.push_back(std::move(item));
    }
    return files;
}

std::vector<std::string> JSONObject::collectLibraryRefs() const
{
    std::vector<std::string> refs;
    // Builds on collectFilenames, so a reference whose file is not found is left out. Repeats are
    // dropped and the order of first appearance is kept.
    for (const JSONObject& item : collectFilenames()) {
        const std::string text = item.node->valuestring;
        if (text.find(kLibraryToken) == std::string::npos)
            continue;
        bool seen = false;
        for (const std::string& ref : refs)
            seen = seen || ref == text;
        if (!seen)
            refs.push_back(text);
    }
    return refs;
}

void JSONObject::bundleAssets(const char* absolutePrefix, const char* relativePrefix,
                              const char* destFolder)
{
    if (!isValid() || !absolutePrefix || !relativePrefix || !destFolder)
        return;

    // File name in the destination -> the source it was copied from. Two different
    // sources that share a file name must not end up as one file.
    std::map<std::string, std::string> copied;

    // The list is complete before the first rewrite, so changing a text cannot affect which items
    // are handled.
    for (const JSONObject& item : collectFilenames()) {
        // A copy of the text is needed, because storeText below frees the item's old string while
        // this one is still in use.
        const std::string text = item.node->valuestring;
        if (text.find(kLibraryToken) != std::string::npos)
            continue;

        std::string fileName = FileSystem::removeDirectory(text.c_str());
        if (!isSafeFileName(fileName)) {
            Log::warning("JSONObject::bundleAssets - skipped unsafe file name in %s", text.c_str());
            continue;
        }

        std::string source = FileSystem::makeAbsolutePath(text.c_str());
        // Variables in the source are expanded now, before the literal scope around the copy
        // begins.
        FileSystem::expandPathVariables(source);

        bool copyNeeded = true;
        // Takes the first name that is unused or already stands for this source. With a/wood.png
        // and b/wood.png, the first becomes wood.png and the second wood_2.png; a later reference
        // to either finds its entry and is not copied again.
        for (int n = 2;; ++n) {
            auto found = copied.find(fileName);
            if (found == copied.end())
                break;
            if (found->second == source) {
                copyNeeded = false;
                break;
            }
            fileName = numberedName(FileSystem::removeDirectory(text.c_str()), n);
        }

        // Only named members are rewritten, and each item itself: a lookup by name
        // could land on another member of the same name.
        const char* memberName = item.node->string;
        if (memberName) {
            // A member named "relfile" gets the relative prefix even when its text is an absolute
            // path.
            const bool absolute = FileSystem::isAbsolutePath(text.c_str()) &&
                                  std::strcmp(memberName, "relfile") != 0;
            const std::string reference = (absolute ? absolutePrefix : relativePrefix) + fileName;
            storeText(item.node, reference.c_str());
        }

        if (copyNeeded) {
            copied.emplace(fileName, source);
            const std::string destination = FileSystem::joinPath(destFolder, fileName.c_str());
            // Names from the document reach the disk literally: no variable inside
            // them may redirect the copy.
            FileSystem::LiteralPathScope literal;
            if (!FileSystem::copyFile(source.c_str(), destination.c_str()))
                Log::warning("JSONObject::bundleAssets - could not copy %s to %s", source.c_str(),
                             destination.c_str());
        }
    }
}

void JSONObject::replaceString(const char* text, const char* replacement)
{
    JOHelp::replaceString(*this, text, replacement);
}

// ---------------------------------------------------------------------------
// Walk steps

JSONObject JOHelp::findParent(const JSONObject& candidate, const JSONObject& target)
{
    if (!candidate.isValid() || !target.node)
        return JSONObject();
    // Compares addresses, so equal values elsewhere in the tree are not confused with the target.
    auto hasChild = [&](const cJSON* parent) {
        for (const cJSON* child = parent->child; child; child = child->next) {
            if (child == target.node)
                return true;
        }
        return false;
    };
    // The walk leaves out its starting node, so the candidate itself is checked first.
    if (hasChild(candidate.node))
        return candidate;
    cJSON* parent = nullptr;
    forEachDescendant(candidate.node, [&](cJSON* item) {
        if (hasChild(item))
            parent = item;
        return parent == nullptr;
    });
    if (!parent)
        return JSONObject();
    return JSONObject(candidate.root, parent);
}

// Appends a handle for each string below item, in document order. The handles share item's root,
// so they refer to the live nodes and edits through them change the document.
void JOHelp::collectStrings(const JSONObject& item, std::vector<JSONObject>& out)
{
    if (!item.isValid())
        return;
    forEachDescendant(item.node, [&](cJSON* current) {
        if (!current->child && cJSON_IsString(current))
            out.push_back(JSONObject(item.root, current));
        return true;
    });
}

void JOHelp::replaceString(const JSONObject& item, const char* text, const char* replacement)
{
    if (!item.isValid() || !text || !replacement)
        return;
    forEachDescendant(item.node, [&](cJSON* current) {
        // The whole text must match, case included; a partial match is left alone. Unnamed
        // strings, such as array elements, are skipped, and so is the starting item itself.
        if (current->string && !current->child && cJSON_IsString(current) && current->valuestring &&
            std::strcmp(current->valuestring, text) == 0)
            storeText(current, replacement);
        return true;
    });
}

}  // namespace qorv
