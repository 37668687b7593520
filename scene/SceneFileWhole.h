#pragma once

// A check of a scene file's block layout before anything is read from it. The
// reader itself is lenient (one damaged block costs only its own object), so a file
// cut short would otherwise open with part of its data and no word about it, and
// the next save would keep the loss.

#include <string>

namespace qorv {

class Stream;

// True when every block from the stream's position to its end is whole, the object
// list is there and its records hold every child their counts announce. False with
// `reason` (a phrase such as "ends early or is damaged (…)") otherwise. Streams that
// do not start with a scene header pass: the reader reports those itself. The stream
// is put back where it was.
bool sceneStreamIsWhole(Stream& stream, std::string& reason);

}  // namespace qorv
