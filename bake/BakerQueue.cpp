#include "bake/BakerQueue.h"

namespace qorv {

bool BakerQueue::process(int) { return true; }
void BakerQueue::cancel(Baker*) {}

}  // namespace qorv
