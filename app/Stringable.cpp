#include "app/Stringable.h"

#include "core/AtomicFile.h"
#include "core/FileStream.h"

#include <cstring>
#include <memory>

namespace qorv {

bool Stringable::fromFile(const char* path)
{
    FileStream file(path, FileStream::Read);
    if (!file.valid())
        return false;
    // Text forms are small; a larger file is not one of ours, and reading it whole would
    // cost its size in memory before the parser could say so.
    const int64_t length = file.length();
    if (length < 0 || length > kMaxFileSize)
        return false;
    std::unique_ptr<char[]> data(new char[static_cast<size_t>(length) + 1]);
    if (file.read(data.get(), length) != length)
        return false;
    data[static_cast<size_t>(length)] = '\0';
    return fromString(std::string(data.get()));
}

bool Stringable::toFile(const char* path) const
{
    std::string text;
    if (!toString(text))
        return false;
    return writeFileAtomic(path, text.data(), text.size());
}

}  // namespace qorv
