// Fuzzes the local HTTP server's request-head parser and its Host check: any bytes, whole
// and again in two pieces as they might arrive.

#include "app/brevel/HTTPServeHead.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    qorv::HTTPServeHead head;
    const qorv::HTTPServeHead::Parse whole = head.parse(text, size);
    if (whole == qorv::HTTPServeHead::Parse::Complete) {
        if (head.consumed == 0 || head.consumed > size || head.consumed > qorv::HTTPServeHead::MaxBytes ||
            head.method.empty() || head.target.empty())
            abort();
        qorv::isLoopbackHostField(head.host);
    }
    // A prefix never completes a head the whole input refused.
    qorv::HTTPServeHead prefix;
    const qorv::HTTPServeHead::Parse part = prefix.parse(text, size / 2);
    if (part == qorv::HTTPServeHead::Parse::Complete && whole != qorv::HTTPServeHead::Parse::Complete)
        abort();
    return 0;
}
