// The map previewer places its meshes as the texture previews do: the material's tiling,
// offset and rotation, then the mesh's tile.
#include "data/shader/ui/mappreview.vert"
