// Linked into the test programs that open viewports through the editor: installs the
// viewport hooks before any test runs, as the program does at start-up.
#include "viewport/ViewportServices.h"

namespace {

const bool kViewportServicesRegistered = (qorv::registerViewportServices(), true);

}  // namespace
