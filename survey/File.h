// SPDX-License-Identifier: MIT
// A file opened for reading, closed with its owner; reads at an offset, whole or not at all.
#pragma once

#include <cstdint>
#include <string>

namespace survey {

class InputFile {
public:
    // Throws SurveyError when the path cannot be opened or is not a regular file.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& name() const { return m_name; } // for messages
    std::uint64_t size() const { return m_size; }
    // `size` bytes from `offset`; throws SurveyError naming `what` when the file ends first.
    void read(std::uint64_t offset, char* buffer, std::size_t size, const std::string& what) const;
    // The whole file, when it holds at most `most` bytes.
    std::string readAll(std::uint64_t most) const;

private:
    std::string m_name;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace survey
