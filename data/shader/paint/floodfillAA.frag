// The flood fill's anti-aliasing softens the fill mask's stair steps as the magic wand
// softens its selection.
#include "selection/simpleantialias.frag"
