#pragma once

// The identity of a user command that can carry a keyboard or mouse shortcut.
//
// Program code names a command with a constant, so the id is hashed at compile time:
//     static constexpr qorv::KeyBind kSave("file_save_scene");
// Every lookup in the binding tables goes by `hash` alone; two ids with the same hash
// are the same command.

#include <cstdint>

namespace qorv {

// 64-bit FNV-1a over the unsigned bytes of text (never sign-extended). The hotkey files
// and every stored user binding depend on this exact function.
constexpr uint64_t hashCommandId(const char* text)
{
    uint64_t hash = 14695981039346656037ull;
    if (!text)
        return hash;
    for (const char* p = text; *p; ++p) {
        hash ^= static_cast<uint64_t>(static_cast<unsigned char>(*p));
        hash *= 1099511628211ull;
    }
    return hash;
}

struct KeyBind {
    uint64_t hash = hashCommandId("");
    // The command id; not owned, so it must outlive the KeyBind (string literals do, and
    // the binding tables hand out pointers to their own copies).
    const char* name = "";

    constexpr KeyBind() = default;
    constexpr explicit KeyBind(const char* id) : hash(hashCommandId(id)), name(id ? id : "") {}
    constexpr KeyBind(uint64_t idHash, const char* id) : hash(idHash), name(id ? id : "") {}
};

}  // namespace qorv
