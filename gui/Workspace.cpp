#include "gui/Workspace.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"

#include <cjson/cJSON.h>

#include <cstdio>

namespace qorv {

namespace {

// Workspace files are small; anything larger is not one of ours.
constexpr long kMaxFileBytes = 16 * 1024 * 1024;

bool readWholeFile(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = size == 0 || std::fread(out.data(), 1, size_t(size), file) == size_t(size);
    }
    std::fclose(file);
    return ok;
}

// The array member `name` of an object, or null.
const cJSON* arrayOf(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsArray(item) ? item : nullptr;
}

template <class F>
void forEachObject(const cJSON* array, F&& f)
{
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array)
    {
        if (cJSON_IsObject(item))
            f(item);
    }
}

}  // namespace

std::string Workspace::getFolder()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return FileSystem::joinPath(folder.c_str(), "workspaces");
}

std::string Workspace::getPath(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return std::string();
    for (char c : name)
        if (c == '/' || c == '\\' || (unsigned char)c < 32)
            return std::string();
    const std::string folder = getFolder();
    if (folder.empty())
        return std::string();
    FileSystem::LiteralPathScope literal;
    return FileSystem::joinPath(folder.c_str(), (name + ".json").c_str());
}

bool Workspace::loadFromFile(const std::string& name)
{
    version = 0;
    frames.clear();
    const std::string path = getPath(name);
    if (path.empty())
        return false;
    std::string text;
    if (!readWholeFile(path, text))
        return false;
    if (!fromJSON(text)) {
        Log::warning("Workspace::loadFromFile - %s is not a workspace file", path.c_str());
        return false;
    }
    return true;
}

bool Workspace::fromJSON(const std::string& text)
{
    version = 0;
    frames.clear();
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    if (!cJSON_IsObject(root)) {
        cJSON_Delete(root);
        return false;
    }
    const cJSON* versionItem = cJSON_GetObjectItemCaseSensitive(root, "version");
    if (cJSON_IsNumber(versionItem))
        version = int32_t(versionItem->valueint);
    forEachObject(arrayOf(root, "frames"), [&](const cJSON* f) {
        Frame& frame = frames.emplace_back();
        forEachObject(arrayOf(f, "columns"), [&](const cJSON* c) {
            Column& column = frame.columns.emplace_back();
            forEachObject(arrayOf(c, "rows"), [&](const cJSON* r) {
                Row& row = column.rows.emplace_back();
                forEachObject(arrayOf(r, "stacks"), [&](const cJSON* s) {
                    Stack& stack = row.stacks.emplace_back();
                    forEachObject(arrayOf(s, "windows"), [&](const cJSON* w) {
                        const cJSON* id = cJSON_GetObjectItemCaseSensitive(w, "id");
                        if (!cJSON_IsString(id))
                            return;
                        WindowDesc& window = stack.windows.emplace_back();
                        window.id = id->valuestring;
                        const cJSON* visible = cJSON_GetObjectItemCaseSensitive(w, "visible");
                        window.visible = !cJSON_IsBool(visible) || cJSON_IsTrue(visible);
                        const cJSON* aux = cJSON_GetObjectItemCaseSensitive(w, "aux");
                        if (cJSON_IsObject(aux)) {
                            char* printed = cJSON_PrintUnformatted(aux);
                            if (printed)
                                window.aux = printed;
                            cJSON_free(printed);
                        }
                    });
                });
            });
        });
    });
    cJSON_Delete(root);
    return true;
}

std::string Workspace::toJSON() const
{
    cJSON* root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "version", version);
    cJSON* frameArray = cJSON_AddArrayToObject(root, "frames");
    for (const Frame& frame : frames) {
        cJSON* f = cJSON_CreateObject();
        cJSON_AddItemToArray(frameArray, f);
        cJSON* columnArray = cJSON_AddArrayToObject(f, "columns");
        for (const Column& column : frame.columns) {
            cJSON* c = cJSON_CreateObject();
            cJSON_AddItemToArray(columnArray, c);
            cJSON* rowArray = cJSON_AddArrayToObject(c, "rows");
            for (const Row& row : column.rows) {
                cJSON* r = cJSON_CreateObject();
                cJSON_AddItemToArray(rowArray, r);
                cJSON* stackArray = cJSON_AddArrayToObject(r, "stacks");
                for (const Stack& stack : row.stacks) {
                    cJSON* s = cJSON_CreateObject();
                    cJSON_AddItemToArray(stackArray, s);
                    cJSON* windowArray = cJSON_AddArrayToObject(s, "windows");
                    for (const WindowDesc& window : stack.windows) {
                        cJSON* w = cJSON_CreateObject();
                        cJSON_AddItemToArray(windowArray, w);
                        cJSON_AddStringToObject(w, "id", window.id.c_str());
                        cJSON_AddBoolToObject(w, "visible", window.visible);
                        if (!window.aux.empty()) {
                            cJSON* aux = cJSON_Parse(window.aux.c_str());
                            if (cJSON_IsObject(aux))
                                cJSON_AddItemToObject(w, "aux", aux);
                            else
                                cJSON_Delete(aux);
                        }
                    }
                }
            }
        }
    }
    char* printed = cJSON_Print(root);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

bool Workspace::writeToFile(const std::string& name) const
{
    const std::string path = getPath(name);
    if (path.empty()) {
        Log::error("Workspace::writeToFile - no file for workspace name");
        return false;
    }
    const std::string text = toJSON();
    FileSystem::LiteralPathScope literal;
    return writeFileAtomic(path.c_str(), text.data(), text.size());
}

}  // namespace qorv
