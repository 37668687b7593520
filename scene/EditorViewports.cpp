/*
 * Keeps the hooks in a function-local static, so callers during static initialisation find them
 * built.
 */
#include "scene/EditorViewports.h"

namespace qorv::EditorViewports {

namespace {

Hooks& installed()
{
    static Hooks h;
    return h;
}

}  // namespace

void setHooks(const Hooks& hooks) { installed() = hooks; }
const Hooks& hooks() { return installed(); }

}  // namespace qorv::EditorViewports
