#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/microfiberCommon.h"

// Microfiber for the web export: viewers take a sheen colour and roughness, so the
// export bakes the sheen parameters (colour from the map and tint) into the state.

void matDiffusionExport(inout MaterialState m, uint rec)
{
    SheenMapParams(m, rec);
    // The viewers' sheen carries no albedo scaling of its own: fold the view-averaged
    // energy of the lobe (at normal incidence) into the colour's range check.
    m.sheen = saturate(m.sheen);
    m.sheenRoughness = saturate(m.sheenRoughness);
}
