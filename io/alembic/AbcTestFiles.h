#pragma once

// Tests only: the reference archives written by other programs, read in place from the
// folder LANTRIX_ALEMBIC_FIXTURES names (never copied into the repository), and the
// small file helpers the Alembic tests share. A test that needs the archives skips,
// naming the variable, when the folder is absent; ctest lists it as skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qorv::abc::test {

// The folder of reference archives, or one of its subfolders ("ogawa", "hdf5",
// "malformed").
inline std::filesystem::path referenceArchives(const char* sub = "")
{
    return std::filesystem::path(LANTRIX_ALEMBIC_FIXTURES) / sub;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> loadArchiveBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The ".abc" files of a folder, sorted by name so failures name the same file each run.
inline std::vector<std::filesystem::path> archivesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".abc")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Writes at most `size` of the bytes into this test's own folder (HOME points there).
inline std::filesystem::path writeTestArchive(const std::string& name, const std::vector<uint8_t>& bytes,
                                              size_t size)
{
    const std::filesystem::path path = std::filesystem::path(std::getenv("HOME")) / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(std::min(size, bytes.size())));
    return path;
}

}  // namespace qorv::abc::test

// Skips the current test when the reference folder (or its subfolder) is absent.
#define SKIP_WITHOUT_REFERENCE_ARCHIVES(sub)                                                           \
    if (!std::filesystem::is_directory(::qorv::abc::test::referenceArchives(sub)))                     \
    GTEST_SKIP() << "reference Alembic archives not found in "                                         \
                 << ::qorv::abc::test::referenceArchives(sub).string()                                 \
                 << " (set LANTRIX_ALEMBIC_FIXTURES when configuring to read them)"
