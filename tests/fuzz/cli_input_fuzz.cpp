// Fuzzes quorvel-cli's readers: whatever the bytes, a set or an InputError, never a crash.
#include "Io.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)Evaluate(ReadJsonSet(text, "fuzz"), Options{true, true});
    } catch (const InputError&) {
    }
    try {
        std::istringstream in(text);
        CsvReader reader(in, "fuzz");
        while (const auto set = reader.next())
            (void)Evaluate(*set, Options{true, false});
    } catch (const InputError&) {
    }
    return 0;
}
