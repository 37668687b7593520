#pragma once

// The drag payload of files dropped on a frame from the desktop: their paths (UTF-8)
// in the order the platform delivered them.

#include "gui/DragDrop.h"

#include <string>
#include <vector>

namespace qorv {

class DragPayloadFiles : public DragPayload {
public:
    std::vector<std::string> paths;
};

}  // namespace qorv
