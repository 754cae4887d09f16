// SPDX-License-Identifier: MIT
// Fuzzes the LAS reader and writer: whatever the bytes, a SurveyError or a file read whole;
// every point's fields and extra bytes are read, the file is written again with a new
// dimension, and the copy reads back with every input record unchanged and the new figure
// where it was written.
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

// Whatever the writer wrote, its own reader reads: every input record unchanged, and the new
// figure, point i's value i, where the description says it is. Any exception here is a fault.
void checkCopy(const std::string& written, const std::string& block, std::size_t n, std::size_t recordLength) {
    const MemoryFile copy(written);
    survey::LasReader again(copy.path());
    std::string copied;
    if (again.readPoints(copied, 4096) != n || again.extraBytes().empty() ||
        again.extraBytes().back().name != "sigma_z")
        __builtin_trap();
    const survey::ExtraBytesDimension& added = again.extraBytes().back();
    for (std::size_t i = 0; i < n; ++i) {
        const char* record = copied.data() + i * again.header().recordLength;
        if (std::memcmp(record, block.data() + i * recordLength, recordLength) != 0 ||
            added.value(record) != static_cast<double>(static_cast<float>(i)))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
    std::string block, written;
    std::size_t n = 0, recordLength = 0;
    try {
        survey::LasReader las(file.path());
        if (las.header().pointCount > 4096)
            return 0; // the header is what is fuzzed here, not the patience of the run
        const survey::PointLayout p = las.layout();
        double sum = 0;
        n = las.readPoints(block, 4096);
        recordLength = p.recordLength;
        for (std::size_t i = 0; i < n; ++i) {
            const char* r = block.data() + i * p.recordLength;
            sum += p.x(r) + p.y(r) + p.z(r) + p.scanAngle(r) + p.pointSourceId(r) + p.returnNumber(r);
            if (p.hasGpsTime())
                sum += p.gpsTime(r);
            for (const survey::ExtraBytesDimension& e : las.extraBytes())
                for (unsigned k = 0; k < e.elements; ++k)
                    sum += e.value(r, k) + (e.isNoData(r) ? 1 : 0);
        }
        survey::LasWriter writer(
            las, {{"sigma_z", "m", survey::ExtraType::F32, -1.0, 1, 0}}, [&](std::string_view b) { written.append(b); },
            "fuzz");
        std::string added(n * writer.addedSize(), '\0');
        for (std::size_t i = 0; i < n; ++i) {
            const auto value = static_cast<float>(i);
            std::memcpy(added.data() + i * writer.addedSize(), &value, sizeof value);
        }
        writer.writePoints(block.data(), added.data(), n);
        writer.finish();
        (void)sum;
    } catch (const survey::SurveyError&) {
        return 0;
    } catch (const io::FileError&) {
        return 0;
    }
    checkCopy(written, block, n, recordLength);
    return 0;
}
