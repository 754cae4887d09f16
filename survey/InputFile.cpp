// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include "Fields.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using analysis::fileName;
using analysis::InputError;

InputFile::InputFile(const std::string& path) : m_name(path) {
    if (path == "-") {
        m_name = "standard input";
    } else {
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw InputError(fileName(path) + ": cannot open (" + std::strerror(errno) + ")");
        m_name = fileName(path);
    }
    struct stat st {};
    if (fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (m_fd != 0)
            close(m_fd);
        throw InputError(m_name + ": is a directory, not a file");
    }
}

InputFile::~InputFile() {
    if (m_fd != 0)
        close(m_fd);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
    while (true) {
        const ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw InputError(m_name + ": read error (" + std::strerror(errno) + ")");
    }
}

std::string InputFile::readAll(std::size_t most) {
    std::string text;
    std::size_t used = 0;
    while (true) {
        text.resize(std::min(used + (1 << 16) + used / 2, most + 1));
        const std::size_t got = read(text.data() + used, text.size() - used);
        used += got;
        if (used > most)
            throw InputError(m_name + ": longer than " + std::to_string(most) + " bytes, the most this input may be");
        if (got == 0)
            break;
    }
    text.resize(used);
    return text;
}

std::size_t MemorySource::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, m_bytes.size());
    std::copy_n(m_bytes.data(), n, buffer);
    m_bytes.remove_prefix(n);
    return n;
}
