#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

struct Sensor {
    std::string_view name;
    std::size_t first, last; // observation indices, inclusive
};

constexpr Sensor kSensors[] = {
    {"GNSS position", OBS_Xo, OBS_Zo},    {"INS attitude", OBS_Oo, OBS_Ko},   {"scanner swing angles", OBS_A, OBS_B},
    {"laser range", OBS_D, OBS_D},        {"spatial offset", OBS_OX, OBS_OZ}, {"rotational offset", OBS_OO, OBS_OK},
};

double size3(const std::array<double, COMP_COUNT>& v) { return v[COMP_X] + v[COMP_Y] + v[COMP_Z]; }

constexpr double kPi = 3.141592653589793;

double normalPdf(double x, double sigma) { return std::exp(-0.5 * (x / sigma) * (x / sigma)) / (sigma * std::sqrt(2 * kPi)); }

// Composite Simpson's rule over [a, b] with n (even) intervals.
double simpson(const std::function<double(double)>& f, double a, double b, int n) {
    const double h = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i)
        sum += f(a + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}

// P(|x| <= r) for the given independent axes, sigmas sorted largest first.
// With x1 = r sin t along the largest axis the rest must lie within r cos t: a smooth
// integrand on [-pi/2, pi/2] that stays finite when smaller sigmas are zero.
double radialProbability(const std::vector<double>& sigmas, double r) {
    if (sigmas.empty())
        return 1.0;
    if (sigmas.front() == 0)
        return 1.0; // all mass at the origin
    if (sigmas.size() == 1)
        return std::erf(r / (sigmas[0] * std::sqrt(2.0)));
    const std::vector<double> rest(sigmas.begin() + 1, sigmas.end());
    const int intervals = sigmas.size() == 2 ? 400 : 120;
    return simpson(
        [&](double t) {
            const double inner = r * std::cos(t);
            return normalPdf(r * std::sin(t), sigmas[0]) * radialProbability(rest, inner) * inner;
        },
        -kPi / 2, kPi / 2, intervals);
}

// Eigenvalues of a symmetric matrix by Jacobi rotations, largest first.
std::vector<double> eigenvalues(std::vector<std::vector<double>> a) {
    const std::size_t n = a.size();
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-300)
            break;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q) {
                if (a[p][q] == 0)
                    continue;
                const double theta = 0.5 * std::atan2(2 * a[p][q], a[q][q] - a[p][p]);
                const double c = std::cos(theta), s = std::sin(theta);
                for (std::size_t k = 0; k < n; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = a[i][i];
    std::sort(values.begin(), values.end(), std::greater<>());
    return values;
}

std::vector<double> sigmasOf(const std::vector<double>& variances) {
    std::vector<double> s;
    for (double v : variances)
        s.push_back(std::sqrt(std::max(v, 0.0))); // rounding can leave a tiny negative
    return s;
}

// The symmetric part of the top-left n x n block, in double.
std::vector<std::vector<double>> block(const Matrix& c, std::uint32_t n) {
    std::vector<std::vector<double>> a(n, std::vector<double>(n));
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j)
            a[i][j] = 0.5 * (double{c(i, j)} + double{c(j, i)});
    return a;
}

} // namespace

ErrorBudget ComputeBudget(const Linearization& model) {
    ErrorBudget budget{};
    for (const Sensor& sensor : kSensors) {
        BudgetGroup group{sensor.name, {}, {}};
        for (std::size_t k = sensor.first; k <= sensor.last; ++k) {
            BudgetTerm term{k, {}};
            const double var = model.inputCovariance(k, k);
            for (std::uint32_t r = 0; r < 3; ++r) {
                const double j = model.jacobian(r, k);
                term.variance[r] = j * j * var;
            }
            term.variance[COMP_HORIZONTAL] = term.variance[COMP_X] + term.variance[COMP_Y];
            for (int c = 0; c < COMP_COUNT; ++c)
                group.variance[c] += term.variance[c];
            group.terms.push_back(term);
        }
        std::stable_sort(group.terms.begin(), group.terms.end(),
                         [](const BudgetTerm& a, const BudgetTerm& b) { return size3(a.variance) > size3(b.variance); });
        for (int c = 0; c < COMP_COUNT; ++c)
            budget.total[c] += group.variance[c];
        budget.groups.push_back(std::move(group));
    }
    std::stable_sort(budget.groups.begin(), budget.groups.end(),
                     [](const BudgetGroup& a, const BudgetGroup& b) { return size3(a.variance) > size3(b.variance); });
    return budget;
}

double RadialQuantile(const std::vector<double>& sigmas, double p) {
    std::vector<double> sorted = sigmas;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    if (sorted.empty() || sorted.front() == 0)
        return 0.0;
    if (!std::isfinite(sorted.front()))
        return sorted.front();
    // Regula falsi with the Illinois modification on f(r) = P(r) - p, which rises from -p.
    double lo = 0, flo = -p, hi = sorted.front(), fhi = radialProbability(sorted, hi) - p;
    while (fhi < 0) {
        lo = hi;
        flo = fhi;
        hi *= 2;
        fhi = radialProbability(sorted, hi) - p;
    }
    int side = 0;
    for (int i = 0; i < 100 && hi - lo > 1e-12 * hi; ++i) {
        const double r = (lo * fhi - hi * flo) / (fhi - flo);
        const double fr = radialProbability(sorted, r) - p;
        if (std::fabs(fr) < 1e-13)
            return r;
        if (fr < 0) {
            lo = r;
            flo = fr;
            if (side == -1)
                fhi /= 2;
            side = -1;
        } else {
            hi = r;
            fhi = fr;
            if (side == 1)
                flo /= 2;
            side = 1;
        }
    }
    return 0.5 * (lo + hi);
}

AccuracyMeasures ComputeAccuracy(const Matrix& covariance) {
    AccuracyMeasures m{};
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 3; ++j)
            if (!std::isfinite(covariance(i, j))) {
                const double nan = std::nan("");
                return {nan, nan, nan, nan, nan, {nan, nan, nan}, nan, nan};
            }
    const double sz = std::sqrt(std::max(double{covariance(2, 2)}, 0.0));
    m.le1Sigma = sz;
    m.le90 = RadialQuantile({sz}, 0.90);
    m.le95 = RadialQuantile({sz}, 0.95);

    const auto horizontal = block(covariance, 2);
    const std::vector<double> h = sigmasOf(eigenvalues(horizontal));
    m.ce90 = RadialQuantile(h, 0.90);
    m.ce95 = RadialQuantile(h, 0.95);
    m.ellipse.major = h[0];
    m.ellipse.minor = h[1];
    double azimuth = 0.5 * std::atan2(2 * horizontal[0][1], horizontal[0][0] - horizontal[1][1]) * 180 / kPi;
    if (azimuth <= -90)
        azimuth += 180;
    m.ellipse.azimuthDeg = azimuth;

    const std::vector<double> s = sigmasOf(eigenvalues(block(covariance, 3)));
    m.se90 = RadialQuantile(s, 0.90);
    m.se95 = RadialQuantile(s, 0.95);
    return m;
}
