/*
 * Forwards the device layer's profile group callbacks to a separate profiler while this object is
 * the registered listener.
 */
#include "app/RenderProfileSections.h"

namespace qorv {

// The profiler gets the member wrapper, not the parameter, and the wrapper is declared first so
// that it exists by then.
RenderProfileSections::RenderProfileSections(TimingSource& source) : mSource(source), mProfiler(mSource) {}

RenderProfileSections::~RenderProfileSections()
{
    detach();
}

void RenderProfileSections::attach()
{
    if (mAttached)
        return;
    mPrevious = rux::Render::setProfileListener(this);
    mAttached = true;
}

void RenderProfileSections::detach()
{
    if (!mAttached)
        return;
    // Puts back whatever attach replaced, so nested objects must detach in reverse order.
    rux::Render::setProfileListener(mPrevious);
    mPrevious = nullptr;
    mAttached = false;
}

void RenderProfileSections::onPushProfileGroup(const char* name, int)
{
    mProfiler.pushGroup(name);
}

void RenderProfileSections::onPopProfileGroup(const char*, int)
{
    mProfiler.popGroup(false);
}

}  // namespace qorv
