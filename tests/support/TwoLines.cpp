// SPDX-License-Identifier: MIT
#include "TwoLines.h"

#include "LasBuilder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

struct Point {
    double x, y, z;
    std::uint16_t line;
};

std::vector<Point> linePoints(const TwoLinesRecipe& r) {
    std::mt19937_64 random(r.seed);
    std::normal_distribution<double> normal;
    std::vector<Point> points;
    const double tilt = std::tan(r.roll * std::numbers::pi / 180);
    for (std::size_t l = 0; l < 2; ++l) {
        const double at = l == 0 ? 0 : r.apart;
        std::unordered_map<long long, double> cellError;
        for (double x = at - 500 + r.spacing / 2; x < at + 500; x += r.spacing)
            for (double y = r.spacing / 2; y < r.length; y += r.spacing) {
                const long long key =
                    static_cast<long long>(std::floor(x / 10)) * 1000000 + static_cast<long long>(std::floor(y / 10));
                const auto [cell, added] = cellError.try_emplace(key, 0.0);
                if (added)
                    cell->second = r.sigma * normal(random);
                const double starboard = l == 0 ? x - at : at - x;
                const double z = 100 + 0.03 * x + 0.01 * y + cell->second + 0.003 * normal(random) + starboard * tilt;
                points.push_back({500000 + x, 4000000 + y, z, r.ids[l]});
            }
    }
    return points;
}

} // namespace

void makeTwoLines(const std::string& path, const TwoLinesRecipe& r) {
    const std::vector<Point> points = linePoints(r);
    LasRecipe las;
    las.minor = 4;
    las.format = 6;
    las.points = points.size();
    las.geoKeysUtm11 = true;
    las.extraDescriptors = {extraDescriptor(10, "sigma_z")};
    las.extraBytes = 8;
    std::string bytes = makeLas(las);
    std::uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 96, 4);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        char* rec = bytes.data() + offset + i * 38;
        const double xyz[3] = {p.x, p.y, p.z};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto raw = static_cast<std::int32_t>(std::lround(xyz[k] / 0.01));
            std::memcpy(rec + 4 * k, &raw, 4);
            lo[k] = std::min(lo[k], raw * 0.01), hi[k] = std::max(hi[k], raw * 0.01);
        }
        std::memcpy(rec + 20, &p.line, 2);
        std::memcpy(rec + 30, &r.sigma, 8);
    }
    for (std::size_t k = 0; k < 3; ++k) { // the header's bounds: the grid is laid over them
        std::memcpy(bytes.data() + 179 + 16 * k, &hi[k], 8);
        std::memcpy(bytes.data() + 187 + 16 * k, &lo[k], 8);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}
