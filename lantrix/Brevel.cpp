/*
 * Keeps the log callback and product id in process-wide variables, with no locking.
 */
#include "lantrix/Brevel.h"

#include <string>

namespace brevel {

namespace {
Platform::LogCallback sCallback = nullptr;
bool sInitialized = false;
std::string sProductId;
}  // namespace

void Platform::setLogCallback(LogCallback callback) { sCallback = callback; }

void Platform::init(const char* productId, bool)
{
    // A null id is stored as empty text.
    sProductId = productId ? productId : "";
    sInitialized = true;
}

bool Platform::isInitialized() { return sInitialized; }
// The pointer can dangle once init runs again.
const char* Platform::getProductId() { return sProductId.c_str(); }

void Platform::log(const char* text)
{
    if (sCallback && text)
        sCallback(text);
}

}  // namespace brevel
