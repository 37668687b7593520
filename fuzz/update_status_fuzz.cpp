// Fuzzes the update service's status-file reader: any bytes, read with their size as
// the HTTP client hands them over (the body and a zero byte after it).

#include "app/brevel/UpdateStatusFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> body(data, data + size);
    body.push_back('\0');
    brevel::UpdateStatusFile file;
    file.read(body.data(), body.size());
    // A value never holds white space, and reading twice gives the same fields.
    for (const std::string* text : {&file.newsLink, &file.updateHost, &file.updatePath, &file.updatePathBeta,
                                    &file.updateNotesLink})
        if (text->find_first_of(" \t\r\n") != std::string::npos)
            abort();
    brevel::UpdateStatusFile again;
    again.read(body.data(), body.size());
    if (again.news != file.news || again.updateVersion != file.updateVersion || again.updateHost != file.updateHost)
        abort();
    return 0;
}
