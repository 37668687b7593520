/*
 * Configures the pass from its table row and bakes nothing.
 */
#include "bake/BakerPassPending.h"

namespace qorv {

BakerPassPending::BakerPassPending(BakerMapTable::Map row) {
    BakerMapTable::configure(*this, row, nullptr);
}

void BakerPassPending::process(BakerState&) {}

}  // namespace qorv
