#pragma once

// The material surface editor's previews: the surface on the preview ball and the
// reference material's thumbnail, drawn by one shared surface previewer and one shared
// material previewer that live from the first draw until the previews are taken out.
//
// Main thread only.

namespace qorv {

namespace SurfaceEditorPreviews {

// Installs the editor's drawing (MaterialEditorHooks::install calls it).
void install();
// Takes it out and frees the previewers (before the device goes away).
void remove();

}  // namespace SurfaceEditorPreviews

}  // namespace qorv
