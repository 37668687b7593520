#include "library/Library.h"

namespace qorv {

namespace {
bool sBooted = false;
bool sStaging = false;
}  // namespace

void Library::boot(bool useStagingServer)
{
    sBooted = true;
    sStaging = useStagingServer;
}

bool Library::isBooted() { return sBooted; }
bool Library::usesStagingServer() { return sStaging; }

}  // namespace qorv
