// SPDX-License-Identifier: MIT
#include "Triangulation.h"

#include "SurveyError.h"

#include <gdal_alg.h> // the triangulation's types only: the functions come through dlopen

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace survey {

namespace {

// GDAL's triangulation functions, resolved once per process.
struct Gdal {
    decltype(&GDALTriangulationCreateDelaunay) create = nullptr;
    decltype(&GDALTriangulationFree) free = nullptr;
    decltype(&GDALTriangulationComputeBarycentricCoefficients) coefficients = nullptr;
    decltype(&GDALTriangulationFindFacetBruteForce) find = nullptr;
    decltype(&GDALTriangulationComputeBarycentricCoordinates) coordinates = nullptr;
    std::string problem;
};

const Gdal& gdal() {
    static const Gdal loaded = [] {
        Gdal g;
        // Kept for the process's life: its functions are used until the end.
        void* library = dlopen(QUORVEL_GDAL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            g.problem = std::string("cannot load GDAL (" QUORVEL_GDAL_SONAME "), which the checkpoints' TIN needs: ") +
                        (why ? why : "no reason given") + "; install the package that holds it (libgdal32)";
            return g;
        }
        const auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function && g.problem.empty())
                g.problem = std::string("GDAL (" QUORVEL_GDAL_SONAME ") has no ") + name;
        };
        resolve(g.create, "GDALTriangulationCreateDelaunay");
        resolve(g.free, "GDALTriangulationFree");
        resolve(g.coefficients, "GDALTriangulationComputeBarycentricCoefficients");
        resolve(g.find, "GDALTriangulationFindFacetBruteForce");
        resolve(g.coordinates, "GDALTriangulationComputeBarycentricCoordinates");
        return g;
    }();
    if (!loaded.problem.empty())
        throw SurveyError(loaded.problem);
    return loaded;
}

} // namespace

struct Triangulation::State {
    GDALTriangulation* tin = nullptr;
    State() = default;
    ~State() {
        if (tin)
            gdal().free(tin);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    State(State&&) = delete;
    State& operator=(State&&) = delete;
};

Triangulation::Triangulation(const std::vector<double>& x, const std::vector<double>& y) {
    const Gdal& g = gdal();
    if (x.size() < 3 || x.size() != y.size())
        return;
    auto state = std::make_unique<State>();
    state->tin = g.create(static_cast<int>(x.size()), x.data(), y.data());
    if (state->tin && g.coefficients(state->tin, x.data(), y.data()))
        m_state = std::move(state);
}

Triangulation::~Triangulation() = default;

std::optional<Triangulation::Place> Triangulation::locate(double x, double y) const {
    if (!m_state)
        return std::nullopt;
    const Gdal& g = gdal();
    int facet = -1;
    if (!g.find(m_state->tin, x, y, &facet) || facet < 0)
        return std::nullopt;
    Place p{};
    for (int k = 0; k < 3; ++k)
        p.vertex[static_cast<std::size_t>(k)] = m_state->tin->pasFacets[facet].anVertexIdx[k];
    g.coordinates(m_state->tin, facet, x, y, &p.weight[0], &p.weight[1], &p.weight[2]);
    return p;
}

} // namespace survey
