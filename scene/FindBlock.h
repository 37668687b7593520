#pragma once

// Block lookups for object readers. A plain ReadBlock that does not find its label
// consumes the rest of the stream; a FindBlock puts the stream back where it was, so
// one missing optional block never hides the blocks after it.

#include "core/SerializerRead.h"
#include "core/Stream.h"

namespace qorv {

namespace detail {
struct StreamMark {
    explicit StreamMark(Serializer& s) : position(s.stream ? s.stream->getPosition() : 0) {}
    int64_t position;
};
}  // namespace detail

class FindBlock : private detail::StreamMark, public ReadBlock {
public:
    FindBlock(FieldLabel label, Serializer& serializer) : StreamMark(serializer), ReadBlock(label, serializer)
    {
        if (!found() && serializer.stream)
            serializer.stream->setPosition(position);
    }
};

}  // namespace qorv
