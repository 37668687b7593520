/*
 * Hands out one settings record per transfer tool and routes the clone's reset flag to functions
 * hooked in from outside, or to the record's own field without them. Each static is built on its
 * first call, so a hook can be set before a record is asked for.
 */
#include "paint/TransferToolSettings.h"

namespace qorv {

SmudgeToolSettings& SmudgeToolSettings::shared()
{
    static SmudgeToolSettings settings;
    return settings;
}

CloneStampToolSettings& CloneStampToolSettings::shared()
{
    static CloneStampToolSettings settings;
    return settings;
}

namespace {

// Outside the record, so a record assigned afresh keeps the tool's hook.
struct ResetPositionHook {
    std::function<bool()> get;
    std::function<void(bool)> set;
};
ResetPositionHook& resetPositionHook()
{
    static ResetPositionHook hook;
    return hook;
}

}  // namespace

void CloneStampToolSettings::hookResetPosition(std::function<bool()> get, std::function<void(bool)> set)
{
    // Both functions are replaced together; empty ones put the flag back in the record's field.
    resetPositionHook() = {std::move(get), std::move(set)};
}

bool CloneStampToolSettings::resetPosition() const
{
    const ResetPositionHook& hook = resetPositionHook();
    return hook.get ? hook.get() : mResetPosition;
}

void CloneStampToolSettings::setResetPosition(bool on)
{
    const ResetPositionHook& hook = resetPositionHook();
    if (hook.set)
        hook.set(on);
    else
        mResetPosition = on;
}

}  // namespace qorv
