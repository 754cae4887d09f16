// SPDX-License-Identifier: MIT
#include "File.h"

#include "SurveyError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace survey {

std::string displayName(const std::string& path) {
    bool plain = !path.empty() && path.size() <= 200;
    for (char c : path)
        plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '\'';
    if (plain)
        return path;
    std::string out = "'";
    for (std::size_t i = 0; i < path.size() && i < 200; ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F || c == '\'') {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (path.size() > 200 ? "…'" : "'");
}

void fail(const std::string& file, const std::string& where, const std::string& what) {
    throw SurveyError(file + ", " + where + ": " + what);
}

InputFile::InputFile(const std::string& path) : m_name(displayName(path)) {
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw SurveyError(m_name + ": cannot open (" + std::strerror(errno) + ")");
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(m_fd);
        throw SurveyError(m_name + ": not a regular file (survey files are read at offsets)");
    }
    m_size = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() { close(m_fd); }

void InputFile::read(std::uint64_t offset, char* buffer, std::size_t size, const std::string& what) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(m_fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SurveyError(m_name + ", " + what + ": read error (" + std::strerror(errno) + ")");
        if (got == 0)
            throw SurveyError(m_name + ", " + what + ": the file ends at byte " + std::to_string(offset + done) +
                              ", before the " + std::to_string(size) + " bytes from byte " + std::to_string(offset) +
                              " that it needs");
        done += static_cast<std::size_t>(got);
    }
}

std::string InputFile::readAll(std::uint64_t most) const {
    if (m_size > most)
        throw SurveyError(m_name + ": " + std::to_string(m_size) + " bytes, more than the " + std::to_string(most) +
                          " such a file may have");
    std::string text(static_cast<std::size_t>(m_size), '\0');
    read(0, text.data(), text.size(), "contents");
    return text;
}

} // namespace survey
