// SPDX-License-Identifier: MIT
// The least a batch can cost: read the same CSV (a header, then 30 numbers a row), parse every
// field with std::from_chars and write a row number, nine single-precision and three
// double-precision numbers a row in shortest form with std::to_chars, as quorvel-cli --batch
// writes them, but without computing anything. The batch benchmark runs it beside quorvel-cli.
//
//   batch_floor INPUT.csv OUTPUT.csv
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: batch_floor INPUT.csv OUTPUT.csv\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) {
        std::fprintf(stderr, "batch_floor: cannot open the files\n");
        return 1;
    }
    std::string line;
    std::getline(in, line); // the header
    std::vector<char> buffer(1 << 16);
    std::size_t used = 0;
    double values[30];
    long row = 0;
    while (std::getline(in, line)) {
        const char* p = line.data();
        const char* end = p + line.size();
        for (double& v : values) {
            const auto [next, error] = std::from_chars(p, end, v);
            if (error != std::errc())
                return 1;
            p = next < end ? next + 1 : next;
        }
        if (buffer.size() - used < 512) {
            std::fwrite(buffer.data(), 1, used, out);
            used = 0;
        }
        char* o = buffer.data() + used;
        char* const limit = buffer.data() + buffer.size();
        o = std::to_chars(o, limit, ++row).ptr;
        // Numbers of the same length as the real ones: nothing round.
        for (int k = 0; k < 9; ++k) {
            *o++ = ',';
            o = std::to_chars(o, limit, static_cast<float>(values[k] * 0.9876543219876)).ptr;
        }
        for (int k = 9; k < 12; ++k) {
            *o++ = ',';
            o = std::to_chars(o, limit, values[k] * 0.9876543219876).ptr;
        }
        *o++ = '\n';
        used = static_cast<std::size_t>(o - buffer.data());
    }
    std::fwrite(buffer.data(), 1, used, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
