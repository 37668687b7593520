#include "texproject/LayerProject.h"

namespace qorv {

LayerProject* LayerProject::selected = nullptr;

void LayerProject::requestComposite(const CompositeRequest& request, const char* reason)
{
    if (!queued || request.flags > pending.flags)
        pendingReason = reason ? reason : "";
    pending.flags = queued ? (pending.flags | request.flags) : request.flags;
    if (!queued)
        pending.text = request.text;
    queued = true;
}

void LayerProject::processRecompositePile(bool) {}

}  // namespace qorv
