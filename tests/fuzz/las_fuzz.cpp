// SPDX-License-Identifier: MIT
// Fuzzes the LAS reader and writer: whatever the bytes, a SurveyError or a file read whole;
// every point's fields and extra bytes are read, the file is written again with a new
// dimension, and the copy reads back with every input record unchanged.
#include "FileError.h"
#include "Las.h"
#include "LasWriter.h"
#include "SurveyError.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The bytes as a file with a path, in memory.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) : m_fd(memfd_create("las", MFD_CLOEXEC)) {
        if (m_fd < 0 || write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            __builtin_trap();
    }
    ~MemoryFile() { close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
    try {
        survey::LasReader las(file.path());
        if (las.header().pointCount > 4096)
            return 0; // the header is what is fuzzed here, not the patience of the run
        const survey::PointLayout p = las.layout();
        std::string block;
        double sum = 0;
        const std::size_t n = las.readPoints(block, 4096);
        for (std::size_t i = 0; i < n; ++i) {
            const char* r = block.data() + i * p.recordLength;
            sum += p.x(r) + p.y(r) + p.z(r) + p.scanAngle(r) + p.pointSourceId(r) + p.returnNumber(r);
            if (p.hasGpsTime())
                sum += p.gpsTime(r);
            for (const survey::ExtraBytesDimension& e : las.extraBytes())
                for (unsigned k = 0; k < e.elements; ++k)
                    sum += e.value(r, k) + (e.isNoData(r) ? 1 : 0);
        }
        std::string written;
        survey::LasWriter writer(
            las, {{"sigma_z", "m", survey::ExtraType::F32, -1.0, 1, 0}}, [&](std::string_view b) { written.append(b); },
            "fuzz");
        const std::string added(n * writer.addedSize(), '\x01');
        writer.writePoints(block.data(), added.data(), n);
        writer.finish();
        const MemoryFile copy(written);
        survey::LasReader again(copy.path());
        std::string copied;
        if (again.readPoints(copied, 4096) != n)
            __builtin_trap();
        for (std::size_t i = 0; i < n; ++i)
            if (std::memcmp(copied.data() + i * again.header().recordLength, block.data() + i * p.recordLength,
                            p.recordLength) != 0)
                __builtin_trap();
        (void)sum;
    } catch (const survey::SurveyError&) {
    } catch (const io::FileError&) {
    }
    return 0;
}
