#include "io/USDExport.h"

namespace qorv {

void USDExport::registerPlugins() {}

}  // namespace qorv
