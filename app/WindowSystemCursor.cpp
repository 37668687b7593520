// The window layer's side of WindowSystem: the headless flag, the cursor stack and the
// mouse lock. The platform calls they make live with the rest of WindowSystem.
#include "app/WindowSystem.h"

#include "core/FileSystem.h"

namespace qorv {

bool WindowSystem::sHeadless = false;
WindowSystem::MouseCursor WindowSystem::sMouseCursorStack[kMouseCursorStackSize] = {};
// Index of the top entry, not a count. At 0 only the base entry exists, and zero-initialisation
// makes that the arrow.
int32_t WindowSystem::sMouseCursorStackLast = 0;
bool WindowSystem::sMouseCursorLocked = false;
int32_t WindowSystem::sMouseCursorLockPosition[2] = {0, 0};

namespace {
// Entries allowed above the base; the array keeps two spare slots.
constexpr int32_t kMaxPushed = 30;

bool validKind(WindowSystem::MouseCursor kind) { return kind >= 0 && kind < WindowSystem::kMouseCursorKinds; }
}  // namespace

void WindowSystem::setHeadless(bool headless)
{
    sHeadless = headless;
    FileSystem::setHeadless(headless);
}

bool WindowSystem::getHeadless() { return sHeadless; }

bool WindowSystem::pushMouseCursor(MouseCursor kind)
{
    // A push is accepted up to index 29, so the top index never passes 30 and stays inside the
    // 32-slot array.
    if (!validKind(kind) || sMouseCursorStackLast >= kMaxPushed)
        return false;
    sMouseCursorStack[++sMouseCursorStackLast] = kind;
    changeMouseCursor(kind);
    return true;
}

bool WindowSystem::popMouseCursor()
{
    // The base entry cannot be popped, so the index never goes negative and there is always an
    // entry to show.
    if (sMouseCursorStackLast <= 0)
        return false;
    --sMouseCursorStackLast;
    changeMouseCursor(sMouseCursorStack[sMouseCursorStackLast]);
    return true;
}

void WindowSystem::setMouseCursor(MouseCursor kind)
{
    if (!validKind(kind))
        return;
    sMouseCursorStack[sMouseCursorStackLast] = kind;
    changeMouseCursor(kind);
}

WindowSystem::MouseCursor WindowSystem::getMouseCursor() { return sMouseCursorStack[sMouseCursorStackLast]; }

void WindowSystem::lockMouse(bool lock)
{
    // A repeated request must do nothing: locking again would overwrite the saved position with
    // wherever the pointer is now.
    if (lock == sMouseCursorLocked)
        return;
    sMouseCursorLocked = lock;
    hideMouseCursor(lock);
    if (lock)
        getMousePosition(sMouseCursorLockPosition[0], sMouseCursorLockPosition[1]);
}

bool WindowSystem::lockedMouseSnap(int32_t& dx, int32_t& dy)
{
    dx = 0;
    dy = 0;
    if (!sMouseCursorLocked)
        return false;
    int32_t x = 0, y = 0;
    getMousePosition(x, y);
    // Locked at 100, 50 with the pointer now at 130, 40, this gives 30 and -10. The warp must
    // follow the reading, and it makes the next call measure only new movement.
    dx = x - sMouseCursorLockPosition[0];
    dy = y - sMouseCursorLockPosition[1];
    setMousePosition(sMouseCursorLockPosition[0], sMouseCursorLockPosition[1]);
    return true;
}

}  // namespace qorv
