// SPDX-License-Identifier: MIT
#include "FileError.h"

#include "SafeText.h"

#include <filesystem>

#include <sys/stat.h>

namespace io {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

bool samePlace(const std::string& a, const std::string& b) {
    if (sameFile(a, b))
        return true;
    std::error_code error;
    const auto ca = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const auto cb = std::filesystem::weakly_canonical(b, error);
    return !error && ca == cb;
}

bool given(const RunFile& f) { return !f.path.empty() && f.path != "-"; }

} // namespace

void refuseClashes(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs) {
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        if (!given(outputs[o]))
            continue;
        for (const RunFile& in : inputs)
            if (given(in) && samePlace(outputs[o].path, in.path))
                throw FileError(FileError::Kind::Content, displayName(outputs[o].path) + ": " + outputs[o].role +
                                                              " would replace " + in.role +
                                                              ", an input of this run; write it elsewhere");
        for (std::size_t p = 0; p < o; ++p)
            if (given(outputs[p]) && samePlace(outputs[o].path, outputs[p].path))
                throw FileError(FileError::Kind::Content, displayName(outputs[o].path) + ": " + outputs[o].role +
                                                              " and " + outputs[p].role +
                                                              " would be one file; give each its own");
    }
}

} // namespace io
