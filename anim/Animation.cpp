#include "anim/Animation.h"

namespace qorv {

void Animation::update(Editor*) {}
bool Animation::isPlaying(const Editor*) { return false; }

}  // namespace qorv
