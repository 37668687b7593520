/*
 * Saves a workspace as JSON text in the user's workspaces folder and rebuilds it from there: the
 * docked main frame, floating frames, viewport split trees and library panels. Loading goes from
 * makePath through readFileBytes to readText, where nested readers fill the records and one
 * refusal rejects the whole document. Saving runs writeText over the same records and hands the
 * result to an atomic file write. Readers and writers share member names and limits, so a change
 * to one side needs the same change on the other.
 */
#include "gui/Workspace.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace qorv {

namespace {

// --- Reading ---------------------------------------------------------------------
// Each getter is false when the member is missing or of another JSON type, so a
// required member is `if (!getX(...)) return false;` and an optional one ignores the
// result (the field keeps its value).

const cJSON* member(const cJSON* object, const char* name)
{
    // The lookup is case-sensitive, so "Width" does not satisfy a reader asking for "width". The
    // returned item still belongs to the parsed tree and must not be used after readText deletes
    // it. A null object gives null, which the type checks in the getters treat as a missing
    // member.
    return cJSON_GetObjectItemCaseSensitive(object, name);
}

// Numbers that become ints must be finite and inside [low, INT_MAX]: a double outside
// the int range would be undefined to convert.
bool getInt(const cJSON* object, const char* name, int& out, double low = double(INT_MIN))
{
    // The member stays untouched on refusal, because the value is stored only after the last test
    // passes.
    const cJSON* item = member(object, name);
    if (!cJSON_IsNumber(item))
        return false;
    const double v = item->valuedouble;
    // The upper test compares with 2147483648 rather than INT_MAX so that 2147483647.5 is still
    // accepted and truncates to 2147483647. The lower test runs before truncation: with low set to
    // 1, a value of 0.9 is refused rather than becoming 0.
    if (!std::isfinite(v) || v < low || v >= double(INT_MAX) + 1.0)
        return false;
    out = int(v);
    return true;
}

// Unlike getInt, a number that is too large is pulled back to the limit instead of being refused,
// so 1e300 reads as FLT_MAX and the member counts as present.
bool getFloat(const cJSON* object, const char* name, float& out)
{
    const cJSON* item = member(object, name);
    if (!cJSON_IsNumber(item))
        return false;
    // Held to the float range: a larger number would read as infinity, which the writer
    // stores as null and the next read drops for the default.
    out = float(std::clamp(item->valuedouble, -double(FLT_MAX), double(FLT_MAX)));
    return true;
}

// Accepts just the JSON literals true and false; a number such as 1 is a different type and is
// refused.
bool getBool(const cJSON* object, const char* name, bool& out)
{
    const cJSON* item = member(object, name);
    if (!cJSON_IsBool(item))
        return false;
    out = cJSON_IsTrue(item);
    return true;
}

// Copies the characters into the std::string, so the result outlives the JSON tree.
bool getString(const cJSON* object, const char* name, std::string& out)
{
    const cJSON* item = member(object, name);
    if (!cJSON_IsString(item) || !item->valuestring)
        return false;
    out = item->valuestring;
    return true;
}

// Null stands for both a missing member and one that is not an array. An empty array is returned
// as a real item, which is how callers tell "required but empty" from "absent".
const cJSON* getArray(const cJSON* object, const char* name)
{
    const cJSON* item = member(object, name);
    return cJSON_IsArray(item) ? item : nullptr;
}

// Decimal digits to a 64-bit id; false on anything but digits or on overflow.
bool parseCameraID(const std::string& text, uint64_t& out)
{
    // Text without any digits passes the loop unchanged, so an empty string gives id 0 and counts
    // as valid.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, a digit of 5 gives a limit of exactly that value and yields
        // UINT64_MAX, while a digit of 6 lowers the limit by one and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// The members every docking level shares: x and y, width and height of at least 1,
// visible.
template <class Desc>
bool readBounds(const cJSON* object, Desc& desc)
{
    // The chain stops at the first member that fails, which can leave desc partly filled. Callers
    // pass the failure up until readText clears the layout. Positions have no lower limit beyond
    // the int range, so negative x and y are valid.
    return getInt(object, "x", desc.x) && getInt(object, "y", desc.y) && getInt(object, "width", desc.width, 1) &&
           getInt(object, "height", desc.height, 1) && getBool(object, "visible", desc.visible);
}

// Appends one element per JSON object and lets readOne fill it in place. A null array has no items
// to walk, so it succeeds with nothing added; callers that require the array check for null first.
template <class Element, class ReadOne>
bool readArray(const cJSON* array, std::vector<Element>& out, ReadOne&& readOne)
{
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array)
    {
        if (!cJSON_IsObject(item))
            return false;
        // The element joins the vector before it is read, so a failed read leaves a half-filled
        // entry at the end. The reference stays valid because nothing else is appended to this
        // vector until readOne returns.
        Element& element = out.emplace_back();
        if (!readOne(item, element))
            return false;
    }
    return true;
}

// `full` selects the main frame's long forms; floating frames use the short ones.
bool readWindow(const cJSON* object, Workspace::WindowDesc& window, bool full)
{
    if (!getString(object, "id", window.id) || !getBool(object, "visible", window.visible))
        return false;
    // Floating frames carry id and visible alone; any "aux" member in them is ignored, matching
    // writeFrame, which omits it there.
    if (!full)
        return true;
    // "aux" is optional: the writer leaves it out when the list is empty, and a null array makes
    // the loop below run zero times.
    const cJSON* aux = getArray(object, "aux");
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, aux)
    {
        // Each item yields an entry, even when members are missing or of another type; those
        // fields keep their defaults. Bad auxiliary data therefore never rejects the workspace.
        Window::WorkspaceAux& value = window.aux.emplace_back();
        getString(item, "name", value.name);
        getString(item, "strVal", value.strVal);
        const cJSON* number = member(item, "numVal");
        if (cJSON_IsNumber(number))
            value.numVal = std::clamp(number->valuedouble, -DBL_MAX, DBL_MAX);  // finite, as for floats
    }
    return true;
}

// Reads the tabs of one docking slot. The active id is taken as it stands and is not compared with
// the ids in windows.
bool readStack(const cJSON* object, Workspace::StackDesc& stack, bool full)
{
    const cJSON* windows = getArray(object, "windows");
    if (!windows || !getString(object, "active", stack.active) || !readBounds(object, stack))
        return false;
    // The long form is all or nothing: in the main frame, one missing member among these refuses
    // the stack and with it the document. In the short form they are not looked at and keep their
    // defaults.
    if (full && !(getBool(object, "collapsedH", stack.collapsedH) && getBool(object, "collapsedV", stack.collapsedV) &&
                  getInt(object, "expandH", stack.expandH, 0) && getBool(object, "auto", stack.autoResize)))
        return false;
    return readArray(windows, stack.windows,
                     [full](const cJSON* o, Workspace::WindowDesc& w) { return readWindow(o, w, full); });
}

// Passes `full` on unchanged, so the form chosen in readFrame holds for the stacks and windows
// below. An empty "stacks" array is valid, a missing one is not.
bool readRow(const cJSON* object, Workspace::RowDesc& row, bool full)
{
    if (!readBounds(object, row))
        return false;
    if (full && !(getBool(object, "collapsed", row.collapsed) && getInt(object, "expandH", row.expandH, 0)))
        return false;
    const cJSON* stacks = getArray(object, "stacks");
    return stacks &&
           readArray(stacks, row.stacks, [full](const cJSON* o, Workspace::StackDesc& s) { return readStack(o, s, full); });
}

// Mirrors readRow one level up, except that the remembered size is a width, because a column
// collapses sideways.
bool readColumn(const cJSON* object, Workspace::ColumnDesc& column, bool full)
{
    if (!readBounds(object, column))
        return false;
    if (full && !(getBool(object, "collapsed", column.collapsed) && getInt(object, "expandW", column.expandW, 0)))
        return false;
    const cJSON* rows = getArray(object, "rows");
    return rows && readArray(rows, column.rows, [full](const cJSON* o, Workspace::RowDesc& r) { return readRow(o, r, full); });
}

bool readFrame(const cJSON* object, Workspace::FrameDesc& frame, bool full)
{
    // The object check is needed here because readText passes in the "editor" member and the items
    // of "frames" directly, without going through readArray, which would have checked them.
    if (!cJSON_IsObject(object) || !readBounds(object, frame))
        return false;
    const cJSON* columns = getArray(object, "columns");
    return columns && readArray(columns, frame.columns,
                                [full](const cJSON* o, Workspace::ColumnDesc& c) { return readColumn(o, c, full); });
}

bool readLibrary(const cJSON* object, Workspace::LibraryDesc& library)
{
    // The three arrays are fetched first but judged in the condition below, so a missing one
    // refuses the library before anything is appended to its lists.
    const cJSON* openFolders = getArray(object, "openFolders");
    const cJSON* userFilters = getArray(object, "userFilters");
    const cJSON* searchTags = getArray(object, "searchTags");
    if (!getString(object, "id", library.id) || !getInt(object, "itemSize", library.itemSize) || !openFolders ||
        !getString(object, "activeFolder", library.activeFolder) || !getBool(object, "localFilter", library.localFilter) ||
        !getBool(object, "remoteFilter", library.remoteFilter) ||
        !getBool(object, "firstPartyFilter", library.firstPartyFilter) ||
        !getBool(object, "thirdPartyFilter", library.thirdPartyFilter) ||
        !getBool(object, "updateFilter", library.updateFilter) || !getBool(object, "sceneFilter", library.sceneFilter) ||
        !userFilters || !searchTags)
        return false;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, openFolders)
    {
        // Folder entries that are not strings are skipped, while a bad filter or tag below refuses
        // the whole library.
        if (cJSON_IsString(item) && item->valuestring)
            library.openFolders.push_back(item->valuestring);
    }
    cJSON_ArrayForEach(item, userFilters)
    {
        // NAN stands in for anything that is not a number, so one finite test covers wrong types
        // too. The range matches getInt, which cannot be used here because array items have no
        // name to look up.
        const double v = cJSON_IsNumber(item) ? item->valuedouble : NAN;
        if (!std::isfinite(v) || v < double(INT_MIN) || v >= double(INT_MAX) + 1.0)
            return false;
        library.userFilters.push_back(int(v));
    }
    cJSON_ArrayForEach(item, searchTags)
    {
        if (!cJSON_IsString(item) || !item->valuestring)
            return false;
        library.searchTags.push_back(item->valuestring);
    }
    // Optional, but strict when present: without the member the field keeps its default, while a
    // value of another type, JSON null included, refuses the library.
    if (member(object, "separatorOffset") && !getFloat(object, "separatorOffset", library.separatorOffset))
        return false;
    return true;
}

// --- Writing ---------------------------------------------------------------------

// The writer never writes what the reader refuses: a size below 1 point (a frame or
// column squeezed to nothing) is written as 1, a negative expanded size as 0, so one odd
// rectangle cannot make the whole file fall back to the default layout.
int atLeast(int value, int low) { return std::max(value, low); }

void addBounds(cJSON* object, int x, int y, int width, int height, bool visible)
{
    // Positions are written unchanged, since readBounds accepts negative ones; width and height
    // alone have a lower limit to respect.
    cJSON_AddNumberToObject(object, "x", x);
    cJSON_AddNumberToObject(object, "y", y);
    cJSON_AddNumberToObject(object, "width", atLeast(width, 1));
    cJSON_AddNumberToObject(object, "height", atLeast(height, 1));
    cJSON_AddBoolToObject(object, "visible", visible);
}

// Walks columns, rows, stacks and windows in one nested pass, the counterpart of readFrame and its
// helpers. `full` must match the value used for reading: a main frame written in the short form
// would lack members the reader requires.
void writeFrame(cJSON* object, const Workspace::FrameDesc& frame, bool full)
{
    addBounds(object, frame.x, frame.y, frame.width, frame.height, frame.visible);
    cJSON* columns = cJSON_AddArrayToObject(object, "columns");
    for (const Workspace::ColumnDesc& column : frame.columns) {
        cJSON* c = cJSON_CreateObject();
        // Each new object is attached to its parent before it is filled, so the root owns
        // everything and the single cJSON_Delete in writeText frees it all. The same pattern is
        // used at each level below.
        cJSON_AddItemToArray(columns, c);
        addBounds(c, column.x, column.y, column.width, column.height, column.visible);
        if (full) {
            cJSON_AddBoolToObject(c, "collapsed", column.collapsed);
            cJSON_AddNumberToObject(c, "expandW", atLeast(column.expandW, 0));
        }
        cJSON* rows = cJSON_AddArrayToObject(c, "rows");
        for (const Workspace::RowDesc& row : column.rows) {
            cJSON* r = cJSON_CreateObject();
            cJSON_AddItemToArray(rows, r);
            addBounds(r, row.x, row.y, row.width, row.height, row.visible);
            if (full) {
                cJSON_AddBoolToObject(r, "collapsed", row.collapsed);
                cJSON_AddNumberToObject(r, "expandH", atLeast(row.expandH, 0));
            }
            cJSON* stacks = cJSON_AddArrayToObject(r, "stacks");
            for (const Workspace::StackDesc& stack : row.stacks) {
                cJSON* s = cJSON_CreateObject();
                cJSON_AddItemToArray(stacks, s);
                cJSON* windows = cJSON_AddArrayToObject(s, "windows");
                for (const Workspace::WindowDesc& window : stack.windows) {
                    cJSON* w = cJSON_CreateObject();
                    cJSON_AddItemToArray(windows, w);
                    cJSON_AddStringToObject(w, "id", window.id.c_str());
                    cJSON_AddBoolToObject(w, "visible", window.visible);
                    // Windows without auxiliary values get no "aux" member; readWindow takes its
                    // absence as an empty list.
                    if (full && !window.aux.empty()) {
                        cJSON* aux = cJSON_AddArrayToObject(w, "aux");
                        for (const Window::WorkspaceAux& value : window.aux) {
                            cJSON* a = cJSON_CreateObject();
                            cJSON_AddItemToArray(aux, a);
                            cJSON_AddStringToObject(a, "name", value.name.c_str());
                            cJSON_AddStringToObject(a, "strVal", value.strVal.c_str());
                            cJSON_AddNumberToObject(a, "numVal", value.numVal);
                        }
                    }
                }
                cJSON_AddStringToObject(s, "active", stack.active.c_str());
                addBounds(s, stack.x, stack.y, stack.width, stack.height, stack.visible);
                if (full) {
                    cJSON_AddBoolToObject(s, "collapsedH", stack.collapsedH);
                    cJSON_AddBoolToObject(s, "collapsedV", stack.collapsedV);
                    cJSON_AddNumberToObject(s, "expandH", atLeast(stack.expandH, 0));
                    cJSON_AddBoolToObject(s, "auto", stack.autoResize);
                }
            }
        }
    }
}

bool readFileBytes(const std::string& path, std::string& out)
{
    // Tests the kind and size before opening. Insisting on a regular file keeps out folders and
    // also pipes, where fopen could block, and the size limit bounds the allocation made below.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > Workspace::kMaxFileBytes)
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The buffer is sized from the earlier stat, so if the file grows in between, the extra bytes
    // are not read.
    out.resize(size_t(info.st_size));
    const size_t read = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    // Shrinks to what actually arrived. A short read is not reported here; text cut off in the
    // middle of the JSON then fails to parse in readText. An empty file returns true with empty
    // text and is refused at the same later point.
    out.resize(read);
    return true;
}

}  // namespace

// --- Names and paths -------------------------------------------------------------

std::string Workspace::getFolder()
{
    // An empty result means the user directory could not be found. makePath checks for it, as
    // joining a file name to an empty folder would point somewhere else.
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return FileSystem::joinPath(folder.c_str(), "workspaces");
}

bool Workspace::isSafeName(const std::string& name)
{
    // The length limit counts bytes, not characters. Refusing a leading dot rules out "." and
    // hidden files, and ".." is refused anywhere, so even "a..b" is not a valid name.
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.' || name.find("..") != std::string::npos)
        return false;
    for (char c : name) {
        // The cast matters for names in UTF-8: where char is signed, bytes of 128 and above would
        // be negative, fall under the test for values below 32, and accented names would be
        // refused.
        const unsigned char u = (unsigned char)c;
        // ";" separates the names in the stored workspace order.
        if (c == '/' || c == '\\' || c == ';' || u < 32 || u == 127)
            return false;
    }
    return true;
}

std::string Workspace::makePath(const std::string& name)
{
    // Each load and save passes through here, so the name is checked before it becomes part of a
    // path. An empty return value is the one failure signal for a bad name, a missing folder or a
    // file that resolves elsewhere.
    if (!isSafeName(name)) {
        // The name itself is not printed: it may hold control characters.
        Log::warning("Workspace - refused a workspace name that cannot be a file name");
        return std::string();
    }
    const std::string folder = getFolder();
    if (folder.empty())
        return std::string();
    std::string path;
    {
        FileSystem::LiteralPathScope literal;
        path = FileSystem::joinPath(folder.c_str(), (name + ".json").c_str());
    }
    // The name holds no separator, so only a link can lead elsewhere: an existing file
    // must resolve inside the resolved folder.
    char* realFolder = ::realpath(folder.c_str(), nullptr);
    // realpath gives null for a file that does not exist yet. The comparison is then skipped and
    // the path accepted, which is what lets a workspace be saved for the first time.
    char* realFile = ::realpath(path.c_str(), nullptr);
    bool inside = true;
    if (realFolder && realFile) {
        // The trailing slash makes the prefix end at a folder boundary. Without it, a file in
        // "/home/u/workspaces2" would count as lying inside "/home/u/workspaces".
        const std::string prefix = std::string(realFolder) + "/";
        inside = std::string(realFile).compare(0, prefix.size(), prefix) == 0;
    }
    // realpath allocates both strings because it was given a null buffer, so they are released
    // here, before either return. Freeing null is allowed.
    std::free(realFolder);
    std::free(realFile);
    if (!inside) {
        Log::warning("Workspace - the file of workspace \"%s\" lies outside the workspaces folder", name.c_str());
        return std::string();
    }
    return path;
}

// --- Records ---------------------------------------------------------------------

void Workspace::clear()
{
    // Runs at the start of loadDefault and after readText refuses a document, so columns, frames
    // and viewports read before the refusal do not remain. The editor's position and visibility
    // are not touched.
    editor.width = 0;
    editor.height = 0;
    editor.columns.clear();
    material.itemSize = 2;
    frames.clear();
    viewports.clear();
}

void Workspace::loadDefault()
{
    // Floating frames and viewports of an earlier layout must go first, because the code below
    // appends to the lists instead of replacing them.
    clear();
    editor.x = 0;
    editor.y = 0;
    editor.width = 1018;
    editor.height = 678;
    editor.visible = true;
    struct Column {
        int x, width;
        const char* id;
        bool autoResize;
    };
    constexpr int kHeight = 640;
    // The columns fill the editor width with gaps of 3 between them: 0 to 300, 303 to 723, and 726
    // to 1018, which equals editor.width. Changing one width means moving the columns after it.
    // The middle one alone has autoResize set.
    const Column columns[] = {{0, 300, "scene", false}, {303, 420, "viewportcontainer0", true}, {726, 292, "material", false}};
    for (const Column& c : columns) {
        // Built from the inside out: the stack is moved into its row, the row into its column and
        // the column into the editor, so each record must be complete before it is moved on.
        StackDesc stack;
        stack.width = c.width;
        stack.height = kHeight;
        stack.visible = true;
        stack.autoResize = c.autoResize;
        stack.active = c.id;
        stack.windows.push_back({c.id, true, {}});
        RowDesc row;
        row.width = c.width;
        row.height = kHeight;
        row.visible = true;
        row.stacks.push_back(std::move(stack));
        ColumnDesc column;
        column.x = c.x;
        column.width = c.width;
        column.height = kHeight;
        column.visible = true;
        column.rows.push_back(std::move(row));
        editor.columns.push_back(std::move(column));
    }
    material.itemSize = 2;
    ViewportContainerDesc container;
    // This id matches the window id of the middle column, and the root takes the same 420 by 640
    // size as that column's stack. Keep them in step when changing the default layout.
    container.id = "viewportcontainer0";
    container.root = std::make_unique<ViewportNodeDesc>();
    container.root->width = 420;
    container.root->height = kHeight;
    container.root->id = "viewport0";
    // The move is required: the container owns its root through a unique_ptr and cannot be copied.
    viewports.push_back(std::move(container));
}

// --- Reading ---------------------------------------------------------------------

bool Workspace::readViewportNode(const cJSON* object, const char* name, ViewportNodeDesc& node, int depth)
{
    // Reads one node of the split tree and then its children through recursion. The depth test
    // comes first in the condition, so a document nested too deeply is refused before the node is
    // read.
    const cJSON* n = member(object, name);
    // The id travels as a decimal string because cJSON keeps numbers as doubles, which are exact
    // only up to 2^53: 9007199254740993 would come back as 9007199254740992.
    std::string cameraID;
    if (depth > kMaxViewportDepth || !cJSON_IsObject(n) || !getString(n, "id", node.id) || !getInt(n, "x", node.x) ||
        !getInt(n, "y", node.y) || !getInt(n, "width", node.width, 1) || !getInt(n, "height", node.height, 1) ||
        !getString(n, "cameraID", cameraID) || !parseCameraID(cameraID, node.cameraID) ||
        !getString(n, "cameraName", node.cameraName) || !getString(n, "virtualCamera", node.virtualCamera) ||
        !getFloat(n, "camX", node.camX) || !getFloat(n, "camY", node.camY) || !getFloat(n, "camZ", node.camZ) ||
        !getFloat(n, "camOrthoScale", node.camOrthoScale))
        return false;

    // Optional: a member of the wrong type (or an int out of range) leaves the field as it is.
    getFloat(n, "camOrbitRadius", node.camOrbitRadius);
    // The results are ignored on purpose from here on: a document without these members still
    // loads, with the defaults of ViewportNodeDesc in their place.
    getFloat(n, "camRotateX", node.camRotateX);
    getFloat(n, "camRotateY", node.camRotateY);
    getFloat(n, "camRotateZ", node.camRotateZ);
    getInt(n, "resolutionMode", node.resolutionMode);
    getInt(n, "antiAliasing", node.antiAliasing);
    getBool(n, "wireframe", node.wireframe);
    getFloat(n, "wireframeR", node.wireframeR);
    getFloat(n, "wireframeG", node.wireframeG);
    getFloat(n, "wireframeB", node.wireframeB);
    getFloat(n, "wireframeA", node.wireframeA);
    getInt(n, "selectionMode", node.selectionMode);
    getBool(n, "showGuides", node.showGuides);
    getBool(n, "showScaleRef", node.showScaleRef);
    getFloat(n, "scaleRefR", node.scaleRefR);
    getFloat(n, "scaleRefG", node.scaleRefG);
    getFloat(n, "scaleRefB", node.scaleRefB);
    getFloat(n, "scaleRefA", node.scaleRefA);
    getBool(n, "independentCenter", node.independentCenter);
    getBool(n, "independentScale", node.independentScale);
    getInt(n, "imageUpscaleAdaptiveResolution", node.imageUpscaleAdaptiveResolution);
    getInt(n, "imageUpscaleAlgorithm", node.imageUpscaleAlgorithm);
    const cJSON* pass = member(n, "renderPass");
    if (cJSON_IsNumber(pass)) {
        const double v = pass->valuedouble;
        // Comparing with kMaxRenderPass + 1 lets a fraction just above the maximum truncate to it,
        // while the test against 0 refuses -0.5 before truncation could turn it into 0.
        if (std::isfinite(v) && v >= 0 && v < kMaxRenderPass + 1) {
            node.renderPass = int(v);
        } else {
            // Used for the log line alone. A value that cannot be converted to int is shown as -1,
            // since converting it would be undefined.
            const int shown = (std::isfinite(v) && v > double(INT_MIN) && v < double(INT_MAX)) ? int(v) : -1;
            Log::warning("Detected unknown render pass: %i, resetting to Default", shown);
            node.renderPass = 0;
        }
    }
    getBool(n, "splinePlaneView", node.splinePlaneView);
    getInt(n, "channelID", node.channelID);
    getBool(n, "showComposite", node.showComposite);
    getString(n, "bakerPreviewMap", node.bakerPreviewMap);
    getBool(n, "isCanvas", node.isCanvas);
    getFloat(n, "canvasPanX", node.canvasPanX);
    getFloat(n, "canvasPanY", node.canvasPanY);
    getFloat(n, "canvasZoom", node.canvasZoom);
    getBool(n, "canvasShowTileText", node.canvasShowTileText);
    getBool(n, "canvasShowTileBorder", node.canvasShowTileBorder);

    // Runs once all fields of this node are in and before its children are read; each child is
    // cleaned by its own call.
    sanitizeViewportNode(node);

    // A missing child, or one that is not an object, simply means no branch on that side. Once it
    // is an object it must be fully valid, otherwise the whole tree is refused.
    if (cJSON_IsObject(member(n, "left"))) {
        node.left = std::make_unique<ViewportNodeDesc>();
        if (!readViewportNode(n, "left", *node.left, depth + 1))
            return false;
    }
    if (cJSON_IsObject(member(n, "right"))) {
        node.right = std::make_unique<ViewportNodeDesc>();
        if (!readViewportNode(n, "right", *node.right, depth + 1))
            return false;
    }
    return true;
}

void Workspace::sanitizeViewportNode(ViewportNodeDesc& node)
{
    constexpr int kNoChannel = 0xBEEF;
    // Keeps -1, 0 to 23 and the kNoChannel marker; anything else becomes -1, so 24 and -2 both end
    // up there.
    if ((node.channelID < -1 || node.channelID > 23) && node.channelID != kNoChannel)
        node.channelID = -1;
    if (!std::isfinite(node.canvasZoom) || node.canvasZoom <= 0.0f)
        node.canvasZoom = 1.0f;
    // The finite test has to come before the clamp, because std::clamp hands NaN back unchanged. A
    // scale of 0 becomes 0.001, while NaN or infinity becomes 1.
    node.camOrthoScale = std::isfinite(node.camOrthoScale) ? std::clamp(node.camOrthoScale, 0.001f, 100000.0f) : 1.0f;
    if (!std::isfinite(node.camOrbitRadius) || node.camOrbitRadius < 0.0f)
        node.camOrbitRadius = 0.0f;
    // A freshly built node supplies the fallbacks, so they follow the defaults of the type without
    // being repeated here.
    const ViewportNodeDesc defaults;
    const std::pair<float*, float> finite[] = {
        {&node.camX, defaults.camX}, {&node.camY, defaults.camY}, {&node.camZ, defaults.camZ},
        {&node.camRotateX, defaults.camRotateX}, {&node.camRotateY, defaults.camRotateY},
        {&node.camRotateZ, defaults.camRotateZ}, {&node.canvasPanX, defaults.canvasPanX},
        {&node.canvasPanY, defaults.canvasPanY}};
    // Replaces just the values that are not finite. Any finite camera position, rotation or pan is
    // kept, however large.
    for (const auto& [value, fallback] : finite)
        if (!std::isfinite(*value))
            *value = fallback;
    node.resolutionMode = std::clamp(node.resolutionMode, 0, 2);    // Low, Standard, High DPI
    node.antiAliasing = std::clamp(node.antiAliasing, 0, 1);        // None, Temporal
    node.selectionMode = std::clamp(node.selectionMode, 0, 2);      // None, Fade, Always On
    node.imageUpscaleAdaptiveResolution = std::clamp(node.imageUpscaleAdaptiveResolution, 0, 2);
    // Has a lower limit only, so an algorithm number above the known ones passes through
    // unchanged.
    node.imageUpscaleAlgorithm = std::max(node.imageUpscaleAlgorithm, 0);
    // Has no effect on nodes coming from readViewportNode, which has already brought the value
    // into this range.
    node.renderPass = std::clamp(node.renderPass, 0, kMaxRenderPass);
}

void Workspace::copyViewportFields(const ViewportNodeDesc& from, ViewportNodeDesc& to)
{
    // Copies the camera and display settings but not id, bounds, isCanvas or the left and right
    // children, so the target keeps its place and identity in its own tree. A new view setting has
    // to be added here as well as in the reader, the writer and, if it has limits,
    // sanitizeViewportNode.
    to.cameraName = from.cameraName;
    to.cameraID = from.cameraID;
    to.virtualCamera = from.virtualCamera;
    to.camX = from.camX, to.camY = from.camY, to.camZ = from.camZ;
    to.camRotateX = from.camRotateX, to.camRotateY = from.camRotateY, to.camRotateZ = from.camRotateZ;
    to.camOrthoScale = from.camOrthoScale;
    to.camOrbitRadius = from.camOrbitRadius;
    to.resolutionMode = from.resolutionMode;
    to.antiAliasing = from.antiAliasing;
    to.wireframe = from.wireframe;
    to.wireframeR = from.wireframeR, to.wireframeG = from.wireframeG;
    to.wireframeB = from.wireframeB, to.wireframeA = from.wireframeA;
    to.selectionMode = from.selectionMode;
    to.showGuides = from.showGuides;
    to.showScaleRef = from.showScaleRef;
    to.scaleRefR = from.scaleRefR, to.scaleRefG = from.scaleRefG;
    to.scaleRefB = from.scaleRefB, to.scaleRefA = from.scaleRefA;
    to.renderPass = from.renderPass;
    to.channelID = from.channelID;
    to.showComposite = from.showComposite;
    to.splinePlaneView = from.splinePlaneView;
    to.bakerPreviewMap = from.bakerPreviewMap;
    to.independentCenter = from.independentCenter;
    to.independentScale = from.independentScale;
    to.canvasPanX = from.canvasPanX, to.canvasPanY = from.canvasPanY;
    to.canvasZoom = from.canvasZoom;
    to.canvasShowTileText = from.canvasShowTileText;
    to.canvasShowTileBorder = from.canvasShowTileBorder;
    to.imageUpscaleAdaptiveResolution = from.imageUpscaleAdaptiveResolution;
    to.imageUpscaleAlgorithm = from.imageUpscaleAlgorithm;
}

bool Workspace::readText(const char* text, size_t length)
{
    editor.columns.clear();
    frames.clear();
    // The explicit length means the text needs no terminating zero. Null text and text that does
    // not parse leave through the same early return, with columns and frames already emptied.
    cJSON* root = text ? cJSON_ParseWithLength(text, length) : nullptr;
    if (!root)
        return false;

    // The checks sit in a lambda so that each early return still reaches the single cJSON_Delete
    // below. Everything read is copied into the records, which therefore do not depend on the tree
    // afterwards.
    auto validate = [&]() {
        if (!cJSON_IsObject(root) || !getInt(root, "version", version))
            return false;
        if (!readFrame(member(root, "editor"), editor, true))
            return false;
        // The material section is optional: if it is missing or its itemSize is unusable, the
        // current size stays.
        const cJSON* materialObject = member(root, "material");
        if (cJSON_IsObject(materialObject))
            getInt(materialObject, "itemSize", material.itemSize);
        // A missing "frames" array means no floating frames, but each item present must be valid
        // in the short form.
        const cJSON* frameArray = getArray(root, "frames");
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, frameArray)
        {
            if (!readFrame(item, frames.emplace_back(), false))
                return false;
        }
        const cJSON* viewportArray = getArray(root, "viewports");
        if (!viewportArray)
            return false;
        cJSON_ArrayForEach(item, viewportArray)
        {
            // Each viewport item is an object whose first member's name is the container id and
            // whose value is the root node, as in {"viewportcontainer0": {...}}. An empty object
            // has no child and is refused; members after the first are ignored.
            if (!cJSON_IsObject(item) || !item->child || !item->child->string)
                return false;
            ViewportContainerDesc& container = viewports.emplace_back();
            container.id = item->child->string;
            container.root = std::make_unique<ViewportNodeDesc>();
            if (!readViewportNode(item, item->child->string, *container.root))
                return false;
        }
        const cJSON* libraryArray = getArray(root, "libraries");
        // A missing "libraries" array succeeds with none added, unlike "viewports", which must
        // exist even if it is empty.
        return readArray(libraryArray, libraries, readLibrary);
    };
    const bool valid = validate();
    cJSON_Delete(root);
    if (!valid)
        clear();
    return valid;
}

bool Workspace::loadFromFile(const std::string& name)
{
    // Emptied before the path is known, so a refused name or an unreadable file also leaves no
    // columns or frames from an earlier load.
    editor.columns.clear();
    frames.clear();
    const std::string path = makePath(name);
    std::string text;
    if (path.empty() || !readFileBytes(path, text))
        return false;
    return readText(text.data(), text.size());
}

// --- Writing ---------------------------------------------------------------------

void Workspace::writeViewportNode(cJSON* parent, const char* name, const ViewportNodeDesc& node)
{
    // The node is created already attached to its parent under the given name: the container id
    // for a root, "left" or "right" for a branch. Member names must stay the same as in
    // readViewportNode, where a renamed required member would refuse the document and a renamed
    // optional one would silently fall back to its default.
    cJSON* n = cJSON_AddObjectToObject(parent, name);
    cJSON_AddNumberToObject(n, "x", node.x);
    cJSON_AddNumberToObject(n, "y", node.y);
    cJSON_AddNumberToObject(n, "width", atLeast(node.width, 1));
    cJSON_AddNumberToObject(n, "height", atLeast(node.height, 1));
    cJSON_AddStringToObject(n, "id", node.id.c_str());
    // Written as text so that all 64 bits survive; parseCameraID is the inverse.
    cJSON_AddStringToObject(n, "cameraID", std::to_string(node.cameraID).c_str());
    cJSON_AddStringToObject(n, "cameraName", node.cameraName.c_str());
    cJSON_AddStringToObject(n, "virtualCamera", node.virtualCamera.c_str());
    cJSON_AddNumberToObject(n, "camX", node.camX);
    cJSON_AddNumberToObject(n, "camY", node.camY);
    cJSON_AddNumberToObject(n, "camZ", node.camZ);
    cJSON_AddNumberToObject(n, "camOrthoScale", node.camOrthoScale);
    cJSON_AddNumberToObject(n, "camOrbitRadius", node.camOrbitRadius);
    cJSON_AddNumberToObject(n, "camRotateX", node.camRotateX);
    cJSON_AddNumberToObject(n, "camRotateY", node.camRotateY);
    cJSON_AddNumberToObject(n, "camRotateZ", node.camRotateZ);
    cJSON_AddNumberToObject(n, "resolutionMode", node.resolutionMode);
    cJSON_AddNumberToObject(n, "antiAliasing", node.antiAliasing);
    cJSON_AddBoolToObject(n, "wireframe", node.wireframe);
    cJSON_AddNumberToObject(n, "wireframeR", node.wireframeR);
    cJSON_AddNumberToObject(n, "wireframeG", node.wireframeG);
    cJSON_AddNumberToObject(n, "wireframeB", node.wireframeB);
    cJSON_AddNumberToObject(n, "wireframeA", node.wireframeA);
    cJSON_AddNumberToObject(n, "selectionMode", node.selectionMode);
    cJSON_AddBoolToObject(n, "showGuides", node.showGuides);
    cJSON_AddBoolToObject(n, "showScaleRef", node.showScaleRef);
    cJSON_AddNumberToObject(n, "scaleRefR", node.scaleRefR);
    cJSON_AddNumberToObject(n, "scaleRefG", node.scaleRefG);
    cJSON_AddNumberToObject(n, "scaleRefB", node.scaleRefB);
    cJSON_AddNumberToObject(n, "scaleRefA", node.scaleRefA);
    cJSON_AddBoolToObject(n, "independentCenter", node.independentCenter);
    cJSON_AddBoolToObject(n, "independentScale", node.independentScale);
    cJSON_AddNumberToObject(n, "imageUpscaleAdaptiveResolution", node.imageUpscaleAdaptiveResolution);
    cJSON_AddNumberToObject(n, "imageUpscaleAlgorithm", node.imageUpscaleAlgorithm);
    cJSON_AddNumberToObject(n, "renderPass", node.renderPass);
    cJSON_AddBoolToObject(n, "splinePlaneView", node.splinePlaneView);
    cJSON_AddNumberToObject(n, "channelID", node.channelID);
    cJSON_AddBoolToObject(n, "showComposite", node.showComposite);
    cJSON_AddStringToObject(n, "bakerPreviewMap", node.bakerPreviewMap.c_str());
    cJSON_AddBoolToObject(n, "isCanvas", node.isCanvas);
    cJSON_AddNumberToObject(n, "canvasPanX", node.canvasPanX);
    cJSON_AddNumberToObject(n, "canvasPanY", node.canvasPanY);
    cJSON_AddNumberToObject(n, "canvasZoom", node.canvasZoom);
    cJSON_AddBoolToObject(n, "canvasShowTileText", node.canvasShowTileText);
    cJSON_AddBoolToObject(n, "canvasShowTileBorder", node.canvasShowTileBorder);
    // A child is written only if it exists, and the reader takes a missing member as no branch.
    if (node.left)
        writeViewportNode(n, "left", *node.left);
    if (node.right)
        writeViewportNode(n, "right", *node.right);
}

std::string Workspace::writeText() const
{
    cJSON* root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "version", version);
    // The main frame uses the long form and the floating frames below the short one, the same
    // choice readText makes.
    writeFrame(cJSON_AddObjectToObject(root, "editor"), editor, true);
    cJSON_AddNumberToObject(cJSON_AddObjectToObject(root, "material"), "itemSize", material.itemSize);
    cJSON* frameArray = cJSON_AddArrayToObject(root, "frames");
    for (const FrameDesc& frame : frames) {
        cJSON* f = cJSON_CreateObject();
        cJSON_AddItemToArray(frameArray, f);
        writeFrame(f, frame, false);
    }
    // Added even when there are no containers, because readText refuses a document without this
    // array.
    cJSON* viewportArray = cJSON_AddArrayToObject(root, "viewports");
    for (const ViewportContainerDesc& container : viewports) {
        if (!container.root)
            continue;  // a container without a layout has nothing to restore
        cJSON* v = cJSON_CreateObject();
        cJSON_AddItemToArray(viewportArray, v);
        writeViewportNode(v, container.id.c_str(), *container.root);
    }
    cJSON* libraryArray = cJSON_AddArrayToObject(root, "libraries");
    for (const LibraryDesc& library : libraries) {
        cJSON* l = cJSON_CreateObject();
        cJSON_AddItemToArray(libraryArray, l);
        cJSON_AddStringToObject(l, "id", library.id.c_str());
        cJSON_AddNumberToObject(l, "itemSize", library.itemSize);
        // This array, "userFilters" and "searchTags" are written even when empty, since
        // readLibrary treats a missing one as an error.
        cJSON* open = cJSON_AddArrayToObject(l, "openFolders");
        for (const std::string& folder : library.openFolders)
            cJSON_AddItemToArray(open, cJSON_CreateString(folder.c_str()));
        cJSON_AddStringToObject(l, "activeFolder", library.activeFolder.c_str());
        cJSON_AddBoolToObject(l, "localFilter", library.localFilter);
        cJSON_AddBoolToObject(l, "remoteFilter", library.remoteFilter);
        cJSON_AddBoolToObject(l, "firstPartyFilter", library.firstPartyFilter);
        cJSON_AddBoolToObject(l, "thirdPartyFilter", library.thirdPartyFilter);
        cJSON_AddBoolToObject(l, "updateFilter", library.updateFilter);
        cJSON_AddBoolToObject(l, "sceneFilter", library.sceneFilter);
        cJSON_AddNumberToObject(l, "separatorOffset", library.separatorOffset);
        cJSON* filters = cJSON_AddArrayToObject(l, "userFilters");
        for (int filter : library.userFilters)
            cJSON_AddItemToArray(filters, cJSON_CreateNumber(filter));
        cJSON* tags = cJSON_AddArrayToObject(l, "searchTags");
        for (const std::string& tag : library.searchTags)
            cJSON_AddItemToArray(tags, cJSON_CreateString(tag.c_str()));
    }
    char* printed = cJSON_Print(root);
    std::string text = printed ? printed : "";
    // The text is already copied into the std::string. cJSON allocated the buffer, so it goes back
    // through cJSON_free, which matches whatever allocator cJSON uses.
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

bool Workspace::writeToFile(const std::string& name) const
{
    const std::string path = makePath(name);
    if (path.empty()) {
        // makePath also fails for a valid name, for example when the user directory is missing, so
        // the name is checked again here to decide whether it can be printed.
        Log::error("Workspace::writeToFile - workspace \"%s\" has no file", isSafeName(name) ? name.c_str() : "(unsafe name)");
        return false;
    }
    const std::string folder = getFolder();
    const std::string text = writeText();
    FileSystem::LiteralPathScope literal;
    // Needed before the write, because the workspaces folder may not exist at the first save. The
    // scope object above stays alive until the return and so covers both this call and the file
    // write.
    FileSystem::createFolder(folder.c_str());
    // The new text replaces the old file only once it is complete: a failed write
    // keeps the previous workspace.
    return writeFileAtomic(path.c_str(), text.data(), text.size());
}

}  // namespace qorv
