#ifndef TRANSFERLAYERSOURCE_H
#define TRANSFERLAYERSOURCE_H
// The share of what lay at a texel that a smudge keeps where it lays paint taken at
// weight k with alpha `takenAlpha` (the rest of the texel is the taken paint, k of it,
// premultiplied). Taking the painted layer alone (CURRENT_LAYER) the layer's own paint
// moves, transparency and all: 1 - k is kept, so a hole dragged into paint thins it.
// Taking the layers up to the painted one, the smear lays what they show over what lies
// there, as the Standard blend lays a layer: 1 - k takenAlpha is kept, so the look taken
// up is laid and the paint under it is never thinned. Alike where the taken paint is
// opaque. The clone copies its source's paint as the first way, whatever its source.
float transferKeptShare(float k, float takenAlpha)
{
#if defined(CURRENT_LAYER) || defined(CLONE_STAMP_DEST)
    return 1.0 - k;
#else
    return 1.0 - k * saturate(takenAlpha);
#endif
}
#endif
