#pragma once

// The process-wide key-binding tables: every command id with its default shortcut, the
// user's override and its metadata; the shipped default file "data/gui/defaultHotkeys.json"
// and the user's "userHotkeys.json"; conflict search; the combinations users may not
// assign; the display texts menus show.
//
// Start-up: loadDefaultHotkeys(), then loadUserHotkeys(getUserHotkeysPath()).
// Main thread only; nothing here is thread-safe.

#include "app/InputCommand.h"
#include "app/KeyBind.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorv {

// One row of the hotkey editor.
struct KeybindUIData {
    std::string id;
    std::string display;   // display text of the effective binding
    std::string category;
    InputCommand command;  // the effective binding
    InputCommandMetadata metadata;
};

struct HotkeyConflict {
    bool found = false;
    uint64_t hash = 0;  // the conflicting command
    std::string id;
};

namespace UserKeys {

// ---- Loading and saving ----

// Registers the common commands and the blacklist, then reads the default file. The
// common commands keep their bindings but are never listed, saved or met by a
// conflict search.
void loadDefaultHotkeys();
void registerCommonHotkeys();
void registerBlacklistHotkeys();
// "data/gui/defaultHotkeys.json", relative to the working folder.
std::string_view getDefaultHotkeysPath();
// The per-user folder followed by "/userHotkeys.json"; computed once. Empty when the
// system names no per-user folder.
std::string_view getUserHotkeysPath();
// Reads the user file and settles conflicts: the user's binding wins, the other command
// loses its binding and is marked; the file is rewritten when anything changed.
// A file that exists but cannot be read or parsed is logged and from then on never
// overwritten by this process, so a hand-edited file with a typo keeps its content.
void loadUserHotkeys(std::string_view path);
// Writes every user binding of a listed, user-editable command, replacing the file
// whole (temporary file, then rename). False (logged) when it was not written.
bool saveUserHotkeys(std::string_view path);
// Imports a hotkeys file the user picked: its bindings join the user's (conflicts
// settled as on loading) and the user file is written. A file that cannot be read (at
// most 4 MiB) or is no hotkeys file changes nothing; false with the reason in error.
bool importUserHotkeys(std::string_view path, std::string& error);

// ---- Registration ----

// Registers a command with its default binding (possibly unbound) and metadata.
void setDefaultHotkey(const KeyBind& bind, InputCommand binding, const InputCommandMetadata& metadata);
// Removes a command registered with externalHotkey set; its user binding stays in
// memory (it is no longer saved). Other commands are left alone.
void removeExternalHotkey(const KeyBind& bind);

// ---- Queries and edits ----

// The user binding when there is one (even unbound), else the default, else 0.
InputCommand getInputCommand(const KeyBind& bind);
InputCommand getDefaultInputCommand(const KeyBind& bind);
bool isDefaultHotkey(const KeyBind& bind, InputCommand binding);
bool isBlacklisted(InputCommand binding);
// Only for registered, user-editable commands; 0 records an explicit unbound override.
void setUserHotkey(const KeyBind& bind, InputCommand binding);
// Drops the user binding and clears the conflict mark.
void restoreDefaultHotkey(const KeyBind& bind);
// Drops every user binding and saves the user file.
void restoreDefault();
// Clears the conflict mark only.
void removeConflictKeybind(const KeyBind& bind);
// The first other command, in listing order, whose context is empty or equal to this
// command's and whose effective binding equals binding.
HotkeyConflict checkHotkeyConflict(const KeyBind& bind, InputCommand binding);
// Cached display text of the user binding, else of the default, else empty. The
// reference lives as long as the tables.
const std::string& getDisplay(const KeyBind& bind);
// Display name: the registered name of an external command, else the tooltip entry
// "keybind_name_" + id ("Name..." with a warning when missing); empty when the command
// is unknown.
std::string getName(const KeyBind& bind);
// The tooltip entry "keybind_desc_" + id ("Description..." with a warning when
// missing); empty for unknown and external commands.
std::string getDescription(const KeyBind& bind);
// One row per listed, user-editable command, in listing order.
std::vector<KeybindUIData> getAllKeybinds();

// Empties every table (the state before start-up).
void clear();

// Where names and descriptions come from: the tooltip text database of the GUI
// toolkit, which registers itself here when it loads (the key bindings sit below the
// toolkit). The lookup answers null for a missing key; without one every name falls
// back as for a missing key.
using TextLookup = const char* (*)(const char* key);
void setTextLookup(TextLookup lookup);

}  // namespace UserKeys
}  // namespace qorv
