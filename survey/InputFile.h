// SPDX-License-Identifier: MIT
// Where input comes from: a file, standard input ("-"), or bytes in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; 0 at the end. Throws InputError on a read error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // For messages: "standard input", or a file's name.
    virtual const std::string& name() const = 0;
};

class InputFile : public ByteSource {
public:
    // Throws InputError when the file cannot be opened or is a directory.
    explicit InputFile(const std::string& path);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override;
    const std::string& name() const override { return m_name; }
    // The whole input; throws InputError when it holds more than `most` bytes.
    std::string readAll(std::size_t most);

private:
    std::string m_name;
    int m_fd = 0;
};

// Bytes already in memory, for tests and fuzzing.
class MemorySource : public ByteSource {
public:
    MemorySource(std::string_view bytes, std::string name) : m_bytes(bytes), m_name(std::move(name)) {}
    std::size_t read(char* buffer, std::size_t size) override;
    const std::string& name() const override { return m_name; }

private:
    std::string_view m_bytes;
    std::string m_name;
};
