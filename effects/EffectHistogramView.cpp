/*
 * Keeps one program-wide set of histogram hooks, created on first use; setting replaces the whole
 * set and the getter returns a reference to it.
 */
#include "effects/EffectHistogramView.h"

#include "gui/Control.h"

#include <utility>

namespace qorv {

namespace {
EffectHistogramViewHooks& effectHistogramViewHookStore()
{
    static EffectHistogramViewHooks hooks;
    return hooks;
}
} // namespace

void setEffectHistogramViewHooks(EffectHistogramViewHooks hooks) { effectHistogramViewHookStore() = std::move(hooks); }

const EffectHistogramViewHooks& getEffectHistogramViewHooks() { return effectHistogramViewHookStore(); }

} // namespace qorv
