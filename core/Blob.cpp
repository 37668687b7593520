#include "core/Blob.h"

namespace qorv {

Blob::~Blob() {
    delete[] data;
}

}  // namespace qorv
