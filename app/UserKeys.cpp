/*
 * Keeps the key bindings in process-wide hash tables keyed by a 64-bit command hash and moves them
 * to and from JSON files. Default and user bindings pass through one reader, which fills a binding
 * table and a parallel table of display texts. Queries look in the user table first and fall back
 * to the defaults, so an unbound user entry can hide a default. The name table decides which
 * commands are listed, saved and met by the conflict search. Defaults must be loaded before the
 * user file, because editing and conflict settling rely on the names and metadata they register.
 */
#include "app/UserKeys.h"

#include "app/Input.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qorv {

namespace {

// The key is a command's hash and not its id, so two ids that hashed alike would share one entry.
template <class Value>
using HashTable = std::unordered_map<uint64_t, Value>;

// The tables live for the whole process; lookups are by command hash.
struct Tables {
    // Listing, saving and conflict search walk this table in its own order. The KeyBind
    // names point at the keys, which stay put while their node lives.
    std::unordered_map<std::string, KeyBind> commandNames;
    // Turns a hash back into its id; loadUserHotkeys treats a hash missing here as an unregistered
    // command. The common commands stay here even though loadDefaultHotkeys takes them out of
    // commandNames.
    HashTable<std::string> hashToCommandName;
    HashTable<InputCommandMetadata> hotkeysMetadata;
    HashTable<InputCommand> defaultHotkeys;
    // Texts sit under the same hash as their binding and are written and erased together with it,
    // so getDisplay and getInputCommand answer from the same layer.
    HashTable<AuxiliaryInputCommand> defaultHotkeyAuxiliaryData;
    std::unordered_set<InputCommand, InputCommandHash> hotkeyBlacklist;
    // An unbound command stored here still counts as an override and masks the default; it is the
    // absence of an entry that sends a lookup to defaultHotkeys.
    HashTable<InputCommand> userHotkeys;
    HashTable<AuxiliaryInputCommand> userHotkeyAuxiliaryData;
    // User files that were there but could not be read: writing over them would throw
    // away every binding the user wrote by hand.
    std::unordered_set<std::string> unreadableFiles;

    Tables()
    {
        // The load factor influences the bucket count and with it the walk order of commandNames,
        // which decides the match checkHotkeyConflict finds first.
        commandNames.max_load_factor(1.0f);
        hashToCommandName.max_load_factor(1.0f);
        hotkeysMetadata.max_load_factor(1.0f);
        defaultHotkeys.max_load_factor(1.0f);
        defaultHotkeyAuxiliaryData.max_load_factor(1.0f);
        hotkeyBlacklist.max_load_factor(1.0f);
        userHotkeys.max_load_factor(1.0f);
        userHotkeyAuxiliaryData.max_load_factor(1.0f);
    }
};

// Built on the first call, so code that runs during static initialization elsewhere also finds
// constructed tables.
Tables& tables()
{
    static Tables t;
    return t;
}

// Default registers the entries it reads and takes category and context from the file. User takes
// the conflict and external marks and leaves category, context and userEditable alone.
enum class LoadMode { Default = 0, User = 1 };

// Which binding set the hotkey-file reader fills.
struct LoadOptions {
    LoadMode mode;
    // Both pointers are borrowed and dereferenced without a null test; they must name the two
    // tables of the same layer.
    HashTable<InputCommand>* bindings;
    HashTable<AuxiliaryInputCommand>* display;
};

// Missing also covers a blank file, which may be overwritten. Malformed covers a failed read,
// broken JSON and a wrong top-level shape, and makes loadUserHotkeys protect the file. Read can
// still mean that single entries were skipped.
enum class LoadResult { Missing, Malformed, Read };

// The node is inserted with a placeholder first and the KeyBind is then built from the key stored
// in it: a pointer into the caller's string would dangle once that string is gone. Registering an
// id again keeps its KeyBind.
void registerByName(const std::string& id, uint64_t hash)
{
    Tables& t = tables();
    auto [it, inserted] = t.commandNames.try_emplace(id, KeyBind());
    if (inserted)
        it->second = KeyBind(hash, it->first.c_str());
    t.hashToCommandName[hash] = id;
}

// Far above any real binding list; a larger file is not one of ours and is never
// read into memory.
constexpr int64_t kMaxHotkeyFileBytes = 4 << 20;

// Null stands for an absent member as well as one of another type, so a numeric "action" counts as
// missing. The text belongs to the cJSON tree and dies with it.
const char* stringMember(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// Merges a file into the tables named by options. Nothing is cleared first, so entries of an
// earlier load stay unless the file names the same command. Bindings and metadata change only
// after the "hotkeys" array has been found, so Missing and Malformed leave them as they were.
LoadResult loadDatabase(const std::string& path, const LoadOptions& options)
{
    std::string data;
    const FileSystem::ReadStatus status = FileSystem::readUserFile(path.c_str(), data, kMaxHotkeyFileBytes);
    if (status == FileSystem::ReadStatus::Missing)
        return LoadResult::Missing;
    if (status != FileSystem::ReadStatus::Read) {
        Log::warning("UserKeys - %s is %s", path.c_str(), FileSystem::describe(status));
        return LoadResult::Malformed;
    }

    // A file without any content holds nothing that replacing it could lose; the text
    // ends at the first zero byte.
    data.resize(std::strlen(data.c_str()));
    // This test comes ahead of the parser, because cJSON_Parse fails on empty text and the file
    // would then be locked against saving.
    if (data.find_first_not_of(" \t\r\n") == std::string::npos)
        return LoadResult::Missing;
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(data.c_str()), cJSON_Delete);
    if (!root)
        return LoadResult::Malformed;
    const cJSON* hotkeys = cJSON_GetObjectItemCaseSensitive(root.get(), "hotkeys");
    if (!cJSON_IsArray(hotkeys))
        return LoadResult::Malformed;

    Tables& t = tables();
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, hotkeys) {
        if (!cJSON_IsObject(element))
            continue;
        const char* command = stringMember(element, "command");
        const char* modifiers = stringMember(element, "modifiers");
        const char* action = stringMember(element, "action");
        // Modifiers and action must be present but may be empty strings, which store an unbound
        // command.
        if (!command || !modifiers || !action)
            continue;

        const uint64_t hash = hashCommandId(command);
        InputCommand binding;
        binding.fromJSONString(modifiers, action);
        (*options.bindings)[hash] = binding;
        (*options.display)[hash].display = binding.toString();

        // Creates the record when the command is new, so a user entry for an unregistered command
        // gets metadata too. A later setDefaultHotkey replaces that record whole.
        InputCommandMetadata& metadata = t.hotkeysMetadata[hash];
        const cJSON* meta = cJSON_GetObjectItemCaseSensitive(element, "metadata");
        if (!cJSON_IsObject(meta))
            meta = nullptr;
        if (options.mode == LoadMode::User) {
            // Assigned on each load: an entry without metadata clears a mark set earlier.
            metadata.conflict = meta && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(meta, "conflict"));
            // Presence counts and not the value, so "externalHotkey": 1 marks the command as well.
            // saveDatabase matches this by leaving the member out when the flag is off.
            if (meta && (cJSON_GetObjectItemCaseSensitive(meta, "externalHotkey") ||
                         cJSON_GetObjectItemCaseSensitive(meta, "pythonPlugin"))) {
                metadata.externalHotkey = true;
                // Makes the id known before its owner registers it, so conflict settling handles
                // the entry instead of skipping it.
                registerByName(command, hash);
            }
        } else {
            registerByName(command, hash);
            metadata.userEditable = true;
            const char* category = meta ? stringMember(meta, "category") : nullptr;
            const char* context = meta ? stringMember(meta, "context") : nullptr;
            // Assigned even when absent, so that of two entries with the same id the later one
            // leaves no category or context from the earlier.
            metadata.category = category ? category : "";
            metadata.context = context ? context : "";
        }
    }
    return LoadResult::Read;
}

// Builds the tree in memory, prints it and replaces the file in one go. Defaults are not copied
// into it, so a changed default file still reaches commands without a user binding.
bool saveDatabase(const std::string& path)
{
    Tables& t = tables();
    if (path.empty()) {
        Log::error("UserKeys::saveUserHotkeys - no per-user folder to write to");
        return false;
    }
    // Compared as text, so the path must be spelled as it was when loadUserHotkeys recorded it.
    if (t.unreadableFiles.count(path)) {
        Log::error("UserKeys::saveUserHotkeys - %s could not be read at start-up; "
                   "it is left as it is until it is repaired or removed",
                   path.c_str());
        return false;
    }

    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    cJSON* array = root ? cJSON_AddArrayToObject(root.get(), "hotkeys") : nullptr;
    if (!array) {
        Log::error("UserKeys::saveUserHotkeys - out of memory");
        return false;
    }
    for (const auto& [id, bind] : t.commandNames) {
        auto user = t.userHotkeys.find(bind.hash);
        auto meta = t.hotkeysMetadata.find(bind.hash);
        if (user == t.userHotkeys.end() || meta == t.hotkeysMetadata.end() || !meta->second.userEditable)
            continue;
        std::string modifiers, action;
        // An unbound override becomes two empty strings, which the reader turns back into an
        // unbound entry.
        user->second.toJSONString(modifiers, action);
        cJSON* element = cJSON_CreateObject();
        // From here on the array, and through it root, owns the element.
        cJSON_AddItemToArray(array, element);
        cJSON_AddStringToObject(element, "command", id.c_str());
        cJSON_AddStringToObject(element, "modifiers", modifiers.c_str());
        cJSON_AddStringToObject(element, "action", action.c_str());
        cJSON* metadata = cJSON_AddObjectToObject(element, "metadata");
        cJSON_AddBoolToObject(metadata, "conflict", meta->second.conflict);
        if (meta->second.externalHotkey)
            cJSON_AddTrueToObject(metadata, "externalHotkey");
    }

    // cJSON_Print allocates with cJSON's own allocator, so the text has to be released with
    // cJSON_free.
    std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(root.get()), cJSON_free);
    if (!text) {
        Log::error("UserKeys::saveUserHotkeys - out of memory");
        return false;
    }
    return writeFileAtomic(path.c_str(), text.get(), std::strlen(text.get()));
}

// Formats the text at the moment of the edit, which keeps both tables in step and leaves
// getDisplay a plain lookup.
void setBinding(HashTable<InputCommand>& bindings, HashTable<AuxiliaryInputCommand>& display, uint64_t hash,
                InputCommand binding)
{
    bindings[hash] = binding;
    display[hash].display = binding.toString();
}

// The constructor takes the modifiers before the code, the reverse of this helper.
InputCommand key(uint32_t code, uint32_t modifiers = 0)
{
    return InputCommand(InputCommand::TypeKey, modifiers, code);
}

InputCommand mouseButton(uint32_t button) { return InputCommand(InputCommand::TypeMouse, 0, button); }

UserKeys::TextLookup sTextLookup = nullptr;

// Looks up the prefix plus the id: "keybind_name_" and "edit_undo" give "keybind_name_edit_undo".
// bind.name must not be null, since it is appended to a string.
std::string tooltipText(const char* prefix, const KeyBind& bind, const char* fallback, const char* what)
{
    const std::string key = std::string(prefix) + bind.name;
    if (const char* text = sTextLookup ? sTextLookup(key.c_str()) : nullptr)
        return text;
    Log::warning("missing %s tooltip for keybind: %s", what, bind.name);
    return fallback;
}

}  // namespace

namespace UserKeys {

void setTextLookup(TextLookup lookup) { sTextLookup = lookup; }

void loadDefaultHotkeys()
{
    registerCommonHotkeys();
    registerBlacklistHotkeys();
    // The position of this call matters. It drops the common commands just registered from the
    // name table while their bindings, texts and metadata stay, so lookups by KeyBind still work.
    // After the file is read it would drop the file's commands as well.
    tables().commandNames.clear();
    Tables& t = tables();
    loadDatabase(std::string(getDefaultHotkeysPath()), {LoadMode::Default, &t.defaultHotkeys, &t.defaultHotkeyAuxiliaryData});
}

void registerCommonHotkeys()
{
    static const struct {
        const char* id;
        InputCommand binding;
    } kCommon[] = {
        {"lmb", mouseButton(Input::LMB)},
        {"mmb", mouseButton(Input::MMB)},
        {"rmb", mouseButton(Input::RMB)},
        {"escape", key(Input::Escape)},
        {"hyphen", key(Input::Minus)},
        {"equals", key(Input::Equals)},
        {"up", key(Input::Up)},
        {"down", key(Input::Down)},
        {"left", key(Input::Left)},
        {"right", key(Input::Right)},
        {"home", key(Input::Home)},
        {"cut", key(Input::X, Input::ModControl)},
        {"copy", key(Input::C, Input::ModControl)},
        {"paste", key(Input::V, Input::ModControl)},
        {"duplicate", key(Input::D, Input::ModControl)},
        {"group", key(Input::G, Input::ModControl)},
        {"select_all", key(Input::A, Input::ModControl)},
        {"return", key(Input::Return)},
        {"backspace", key(Input::Backspace)},
        {"insert", key(Input::Ins)},
        {"forward_delete", key(Input::Del)},
    };
    // The default metadata leaves userEditable off, so setUserHotkey refuses these commands.
    for (const auto& command : kCommon)
        setDefaultHotkey(KeyBind(command.id), command.binding, InputCommandMetadata());
}

void registerBlacklistHotkeys()
{
    static const uint32_t kAnyModifiers[] = {
        Input::Return, Input::Escape, Input::Del, Input::Ins, Input::Backspace, Input::PageUp,
        Input::PageDown, Input::Home, Input::End, Input::Tab, Input::Capslock, Input::F2,
    };
    static const uint32_t kPlainOrControl[] = {Input::X, Input::C, Input::V, Input::D, Input::G};

    auto& blacklist = tables().hotkeyBlacklist;
    // The inner loop covers the values 0 to 15, the 16 combinations of four modifier bits, so 12
    // keys give 12 * 16 = 192 entries.
    for (uint32_t k : kAnyModifiers)
        for (uint32_t modifiers = 0; modifiers < 16; ++modifiers)
            blacklist.insert(key(k, modifiers));
    // Just the bare key and its Control form are refused here; Shift+Ctrl+C, for example, stays
    // assignable.
    for (uint32_t k : kPlainOrControl) {
        blacklist.insert(key(k));
        blacklist.insert(key(k, Input::ModControl));
    }
    for (uint32_t button : {Input::LMB, Input::MMB, Input::RMB})
        blacklist.insert(mouseButton(button));
}

std::string_view getDefaultHotkeysPath() { return "data/gui/defaultHotkeys.json"; }

std::string_view getUserHotkeysPath()
{
    static const std::string path = [] {
        std::string folder;
        // Without a folder the path stays empty, which saveDatabase refuses; appending the file
        // name regardless would point at the root of the disk.
        if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
            return std::string();
        return folder + "/userHotkeys.json";
    }();
    return path;
}

// Loads first and settles afterwards. If the file gives a_cmd Ctrl+S and b_cmd has it by default,
// the check for a_cmd returns b_cmd, which is marked and gets an unbound user entry; the user file
// is then saved with both.
void loadUserHotkeys(std::string_view pathView)
{
    Tables& t = tables();
    const std::string path(pathView);
    const LoadResult result = loadDatabase(path, {LoadMode::User, &t.userHotkeys, &t.userHotkeyAuxiliaryData});
    if (result == LoadResult::Malformed) {
        t.unreadableFiles.insert(path);
        Log::warning("UserKeys::loadUserHotkeys - %s is not a readable hotkey file; its bindings are not used "
                     "and it will not be overwritten",
                     path.c_str());
        return;
    }
    if (result != LoadResult::Read)
        return;

    // Settling a conflict adds user entries, so walk a snapshot of the ids and read each
    // binding as it stands when its turn comes: a command that already lost its binding
    // to an earlier entry must not take it back.
    std::vector<uint64_t> hashes;
    hashes.reserve(t.userHotkeys.size());
    for (const auto& entry : t.userHotkeys)
        hashes.push_back(entry.first);

    bool changed = false;
    for (uint64_t hash : hashes) {
        auto id = t.hashToCommandName.find(hash);
        // An entry for a command nobody registered has no effect yet; it must not take a
        // binding away from a command that exists.
        if (id == t.hashToCommandName.end())
            continue;
        const InputCommand binding = t.userHotkeys[hash];
        const HotkeyConflict conflict = checkHotkeyConflict(KeyBind(hash, id->second.c_str()), binding);
        if (!conflict.found)
            continue;
        InputCommandMetadata& other = t.hotkeysMetadata[conflict.hash];
        // A command that already carries the mark is passed over: no log line, no unbinding and no
        // save on its account.
        if (other.conflict)
            continue;
        Log::error("User keyBind conflict: %s with %s\n", id->second.c_str(), conflict.id.c_str());
        other.conflict = true;
        // The loser gets an unbound user entry and its default is not touched, so
        // restoreDefaultHotkey can bring it back.
        setUserHotkey(KeyBind(conflict.hash, conflict.id.c_str()), InputCommand());
        changed = true;
    }
    // The save goes to the per-user file even when the bindings came from another path, as they do
    // during an import.
    if (changed)
        saveUserHotkeys(getUserHotkeysPath());
}

bool saveUserHotkeys(std::string_view path) { return saveDatabase(std::string(path)); }

// The file is parsed here and again in loadUserHotkeys. The first pass gives the caller a reason
// and keeps a damaged import out of unreadableFiles.
bool importUserHotkeys(std::string_view pathView, std::string& error)
{
    const std::string path(pathView);
    // Checked whole before anything is taken: a damaged file leaves every table as it is.
    std::string data;
    const FileSystem::ReadStatus status = FileSystem::readUserFile(path.c_str(), data, kMaxHotkeyFileBytes);
    if (status != FileSystem::ReadStatus::Read) {
        error = path + " cannot be read: " + FileSystem::describe(status);
        return false;
    }
    data.resize(std::strlen(data.c_str()));
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(data.c_str()), cJSON_Delete);
    // A blank file is rejected here, unlike at start-up, where it counts as missing.
    if (!root || !cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(root.get(), "hotkeys"))) {
        error = path + " is not a hotkeys file (a JSON object with a \"hotkeys\" list)";
        return false;
    }
    loadUserHotkeys(path);
    // loadUserHotkeys saves just when it settled a conflict, so the import needs its own save. If
    // that fails, the imported bindings stay in memory.
    if (!saveUserHotkeys(getUserHotkeysPath())) {
        error = "the imported hotkeys could not be written to " + std::string(getUserHotkeysPath());
        return false;
    }
    return true;
}

// Replaces the metadata whole, conflict mark included, but leaves the user table alone, so a user
// binding loaded earlier takes effect as soon as its command registers.
void setDefaultHotkey(const KeyBind& bind, InputCommand binding, const InputCommandMetadata& metadata)
{
    Tables& t = tables();
    registerByName(bind.name, bind.hash);
    t.hotkeysMetadata[bind.hash] = metadata;
    setBinding(t.defaultHotkeys, t.defaultHotkeyAuxiliaryData, bind.hash, binding);
}

void removeExternalHotkey(const KeyBind& bind)
{
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    if (meta == t.hotkeysMetadata.end() || !meta->second.externalHotkey)
        return;
    // Matches by hash, so bind.name is not needed. erase returns the next node, which keeps the
    // walk valid.
    for (auto it = t.commandNames.begin(); it != t.commandNames.end();) {
        if (it->second.hash == bind.hash)
            it = t.commandNames.erase(it);
        else
            ++it;
    }
    t.hashToCommandName.erase(bind.hash);
    t.hotkeysMetadata.erase(meta);
    t.defaultHotkeys.erase(bind.hash);
    t.defaultHotkeyAuxiliaryData.erase(bind.hash);
}

InputCommand getInputCommand(const KeyBind& bind)
{
    Tables& t = tables();
    auto user = t.userHotkeys.find(bind.hash);
    if (user != t.userHotkeys.end())
        return user->second;
    return getDefaultInputCommand(bind);
}

InputCommand getDefaultInputCommand(const KeyBind& bind)
{
    Tables& t = tables();
    auto found = t.defaultHotkeys.find(bind.hash);
    return found == t.defaultHotkeys.end() ? InputCommand() : found->second;
}

// Compares with the default layer whatever the user has set; an unknown command gives false even
// for an unbound binding.
bool isDefaultHotkey(const KeyBind& bind, InputCommand binding)
{
    Tables& t = tables();
    auto found = t.defaultHotkeys.find(bind.hash);
    return found != t.defaultHotkeys.end() && found->second == binding;
}

bool isBlacklisted(InputCommand binding) { return tables().hotkeyBlacklist.count(binding) != 0; }

// Refuses silently, and checks neither the blacklist nor conflicts. Nothing is saved either; a
// caller that wants these steps uses isBlacklisted, checkHotkeyConflict and saveUserHotkeys.
void setUserHotkey(const KeyBind& bind, InputCommand binding)
{
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    if (meta == t.hotkeysMetadata.end() || !meta->second.userEditable)
        return;
    setBinding(t.userHotkeys, t.userHotkeyAuxiliaryData, bind.hash, binding);
}

// Changes memory alone; the file keeps the old binding until the next save.
void restoreDefaultHotkey(const KeyBind& bind)
{
    Tables& t = tables();
    t.userHotkeys.erase(bind.hash);
    t.userHotkeyAuxiliaryData.erase(bind.hash);
    removeConflictKeybind(bind);
}

void restoreDefault()
{
    Tables& t = tables();
    t.userHotkeys.clear();
    t.userHotkeyAuxiliaryData.clear();
    saveUserHotkeys(getUserHotkeysPath());
}

void removeConflictKeybind(const KeyBind& bind)
{
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    if (meta != t.hotkeysMetadata.end())
        meta->second.conflict = false;
}

HotkeyConflict checkHotkeyConflict(const KeyBind& bind, InputCommand binding)
{
    HotkeyConflict result;
    // Without this, unbound commands would conflict with one another.
    if (!binding.isBound())
        return result;
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    const std::string context = meta == t.hotkeysMetadata.end() ? std::string() : meta->second.context;
    const char* self = bind.name ? bind.name : "";

    for (const auto& [id, other] : t.commandNames) {
        if (id == self)
            continue;
        const uint64_t hash = hashCommandId(id.c_str());
        auto otherMeta = t.hotkeysMetadata.find(hash);
        // The rule is one-sided. A command with context "paint" meets "paint" commands and those
        // with an empty context, while a command with an empty context meets just the latter.
        if (otherMeta != t.hotkeysMetadata.end() && !otherMeta->second.context.empty() &&
            otherMeta->second.context != context)
            continue;
        if (getInputCommand(KeyBind(hash, id.c_str())) == binding) {
            result.found = true;
            result.hash = hash;
            result.id = id;
            return result;
        }
    }
    return result;
}

const std::string& getDisplay(const KeyBind& bind)
{
    // Static, so the reference returned for a command without text outlives the call.
    static const std::string kEmpty;
    Tables& t = tables();
    auto user = t.userHotkeyAuxiliaryData.find(bind.hash);
    if (user != t.userHotkeyAuxiliaryData.end())
        return user->second.display;
    auto fallback = t.defaultHotkeyAuxiliaryData.find(bind.hash);
    return fallback == t.defaultHotkeyAuxiliaryData.end() ? kEmpty : fallback->second.display;
}

std::string getName(const KeyBind& bind)
{
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    if (meta == t.hotkeysMetadata.end())
        return {};
    // External commands carry their own name, so no tooltip lookup and no warning happen for them.
    if (meta->second.externalHotkey)
        return meta->second.name;
    return tooltipText("keybind_name_", bind, "Name...", "name");
}

std::string getDescription(const KeyBind& bind)
{
    Tables& t = tables();
    auto meta = t.hotkeysMetadata.find(bind.hash);
    if (meta == t.hotkeysMetadata.end() || meta->second.externalHotkey)
        return {};
    return tooltipText("keybind_desc_", bind, "Description...", "description");
}

// Rows come in the order of the hash table, so a caller that wants them sorted has to sort them.
std::vector<KeybindUIData> getAllKeybinds()
{
    Tables& t = tables();
    std::vector<KeybindUIData> rows;
    rows.reserve(t.commandNames.size());
    for (const auto& [id, bind] : t.commandNames) {
        auto meta = t.hotkeysMetadata.find(bind.hash);
        if (meta == t.hotkeysMetadata.end() || !meta->second.userEditable)
            continue;
        KeybindUIData row;
        row.id = id;
        row.display = getDisplay(bind);
        row.category = meta->second.category;
        row.command = getInputCommand(bind);
        row.metadata = meta->second;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The text lookup and the path kept by getUserHotkeysPath survive this call.
void clear()
{
    Tables& t = tables();
    t.commandNames.clear();
    t.hashToCommandName.clear();
    t.hotkeysMetadata.clear();
    t.defaultHotkeys.clear();
    t.defaultHotkeyAuxiliaryData.clear();
    t.hotkeyBlacklist.clear();
    t.userHotkeys.clear();
    t.userHotkeyAuxiliaryData.clear();
    t.unreadableFiles.clear();
}

}  // namespace UserKeys
}  // namespace qorv
