#include "core/Stream.h"

namespace qorv {

Stream::~Stream() = default;

void Stream::flush() {}

int64_t Stream::writeAndFlush(const void* source, int64_t n, uint64_t* chunkId) {
    int64_t written = write(source, n);
    flush();
    if (chunkId)
        *chunkId = 0;
    return written;
}

bool Stream::seek(int64_t offset) {
    if (offset == 0)
        return true;
    int64_t target;
    if (__builtin_add_overflow(getPosition(), offset, &target))
        return false;
    return setPosition(target);
}

bool Stream::reachedEnd() const {
    return getPosition() >= length();
}

}  // namespace qorv
