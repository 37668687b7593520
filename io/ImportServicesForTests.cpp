// Linked into the test programs that import models through the editor or read imported
// animation: registers the model import before any test runs, as the program does at
// start-up.
#include "io/ImportServices.h"

namespace {

const bool kImportServicesRegistered = (qorv::registerImportServices(), true);

}  // namespace
