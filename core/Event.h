#pragma once

// The base of events: facts about something that already changed, posted by the code
// that changed it. Receivers tell kinds apart by their run-time class. It sits this low
// so that every library can post its own kinds; the queue that delivers them, and most
// kinds, are the editor's (scene/Event.h).

#include "core/SmartReference.h"

namespace qorv {

class Event : public SmartReferenceObject {
public:
    ~Event() override = default;
};

}  // namespace qorv
