#include "Analysis.h"
#include "Io.h"
#include "Quantity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct CliRun {
    int status;
    std::string output; // standard output and standard error together
};

std::filesystem::path scratch(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("quorvel-cli-test-" + std::to_string(getpid()) + "-" + name);
}

// Runs quorvel-cli with arguments written by the tests themselves, and this standard input.
CliRun cli(const std::string& arguments, const std::string& input = "") {
    const auto stdinFile = scratch("stdin");
    std::ofstream(stdinFile) << input;
    const std::string command = std::string(QUORVEL_CLI) + " " + arguments + " < " + stdinFile.string() + " 2>&1";
    CliRun run{0, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(stdinFile);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string withoutCarriageReturns(std::string s) {
    std::erase(s, '\r');
    return s;
}

TEST(Cli, ReportEqualsTheCoreReport) {
    ObservationSet set;
    set.values[OBS_D] = 1000;
    set.values[OBS_A] = 15;
    set.values[OBS_Ko] = 92;
    set.sigmas[OBS_D] = 0.02f;
    set.sigmas[OBS_A] = static_cast<float>(20.0 / 3600.0);
    set.sigmas[OBS_Xo] = 0.05f;
    const std::string core = FormatReport(PropagateErrors(set));
    const std::string args = "--D 1000 --A 15 --Ko 92 --sigma-D 2cm --sigma-A 20arcsec --sigma-Xo 0.05";
    const CliRun lf = cli(args);
    EXPECT_EQ(lf.status, 0);
    EXPECT_EQ(lf.output, withoutCarriageReturns(core));
    EXPECT_EQ(cli(args + " --crlf").output, core);
}

TEST(Cli, JsonInputAndOutputAgreeWithOptions) {
    const auto path = scratch("set.json");
    std::ofstream(path) << R"({"observations": {"D": {"value": 1000, "sigma": "2 cm"}, "Oo": {"sigma": 0.01}}})";
    const CliRun fromJson = cli("--input " + path.string());
    EXPECT_EQ(fromJson.status, 0);
    EXPECT_EQ(fromJson.output, cli("--D 1000 --sigma-D 0.02 --sigma-Oo 0.01").output);
    const CliRun json = cli("--input " + path.string() + " --format json --budget --accuracy");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.output.find("\"covariance\""), std::string::npos);
    EXPECT_NE(json.output.find("\"budget\""), std::string::npos);
    EXPECT_NE(json.output.find("\"se95\""), std::string::npos);
    std::filesystem::remove(path);
}

struct BadInput {
    const char* name;
    std::string arguments;
    int status;
    std::string message;
    std::string input = "";
};

class CliRejects : public testing::TestWithParam<BadInput> {};

TEST_P(CliRejects, WithAClearMessageAndStatus) {
    const CliRun run = cli(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRejects,
    testing::Values(
        BadInput{"not_a_number", "--D abc", 1, "option --D: 'abc' is not a number"},
        BadInput{"unknown_unit", "--sigma-Ko 20arcsex", 1, "option --sigma-Ko: '20arcsex' has an unknown unit 'arcsex' (use deg, rad, mrad, arcsec)"},
        BadInput{"length_unit_on_angle", "--A 5cm", 1, "unknown unit 'cm'"},
        BadInput{"out_of_range", "--D 1e39", 1, "option --D: '1e39' is out of range"},
        BadInput{"unknown_option", "--Q 5", 2, "--Q"},
        BadInput{"missing_file", "--input /nonexistent/set.json", 1, "/nonexistent/set.json: cannot open"},
        BadInput{"missing_batch", "--batch /nonexistent/sets.csv", 1, "/nonexistent/sets.csv: cannot open"},
        BadInput{"input_and_options", "--input x.json --D 5", 2, "excludes"},
        BadInput{"bad_format", "--format xml", 2, "xml"},
        BadInput{"text_batch", "--batch - --format text", 1, "--format text is for one set"},
        BadInput{"bad_json", "--input -", 1, "standard input, line 2, column 8: not valid JSON", "{\"observations\":\n {\"D\": }}"},
        BadInput{"unknown_symbol", "--input -", 1, "/observations/Q: unknown observation", R"({"observations": {"Q": {"value": 1}}})"},
        BadInput{"wrong_type", "--input -", 1, "/observations/D/value: expected a number", R"({"observations": {"D": {"value": [1]}}})"},
        BadInput{"empty_batch", "--batch -", 1, "standard input: no header row"},
        BadInput{"short_header", "--batch -", 1, "line 1: the header names 2 columns", "Xo,sigma-Xo\n"},
        BadInput{"unknown_column", "--batch -", 1, "line 1, column 4: unknown column 'Q'", "Xo,Q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string header() {
    std::string h;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        h += (i ? "," : "") + ValueName(i) + "," + SigmaName(i);
    return h + "\n";
}

std::string row(const std::string& d) {
    std::string r;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        r += (i ? "," : "") + std::string(i == OBS_D ? d : "0") + ",0.01";
    return r + "\n";
}

TEST(CliBatch, OneResultRowPerSetAndABadRowLeavesNoOutputFile) {
    const auto good = scratch("good.csv"), bad = scratch("bad.csv"), out = scratch("out.csv");
    std::ofstream(good) << header() << row("1000") << "\n# a comment\n" << row("500");
    const CliRun ok = cli("--batch " + good.string() + " --output " + out.string());
    EXPECT_EQ(ok.status, 0) << ok.output;
    std::ifstream result(out);
    std::string line;
    int lines = 0;
    while (std::getline(result, line))
        ++lines;
    EXPECT_EQ(lines, 3); // header and two sets
    std::filesystem::remove(out);

    std::ofstream(bad) << header() << row("1000") << row("1000") << row("12x");
    const CliRun failed = cli("--batch " + bad.string() + " --output " + out.string());
    EXPECT_EQ(failed.status, 1);
    const std::string column = std::to_string(row("12x").find("12x") + 1);
    EXPECT_NE(failed.output.find(bad.string() + ", line 4, column " + column + ": '12x' has an unknown unit 'x'"), std::string::npos)
        << failed.output;
    EXPECT_FALSE(std::filesystem::exists(out));
    for (const auto& entry : std::filesystem::directory_iterator(out.parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quorvel-cli-", 0), std::string::npos) << "temporary left";
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

struct QuantityCase {
    const char* text;
    QuantityKind kind;
    double expected;
};

TEST(Quantity, UnitsConvertToDegreesAndMetres) {
    const QuantityCase cases[] = {
        {"12.5", QuantityKind::Length, 12.5},  {"2 cm", QuantityKind::Length, 0.02},
        {"15mm", QuantityKind::Length, 0.015}, {"-0.8 deg", QuantityKind::Angle, -0.8},
        {"36arcsec", QuantityKind::Angle, 0.01}, {"1 rad", QuantityKind::Angle, 57.29577951308232},
        {"+1mrad", QuantityKind::Angle, 0.05729577951308232}, {"1e-3 m", QuantityKind::Length, 0.001},
        {"3e2", QuantityKind::Length, 300},
    };
    for (const QuantityCase& c : cases) {
        const auto parsed = ParseQuantity(c.text, c.kind);
        ASSERT_TRUE(std::holds_alternative<float>(parsed)) << c.text;
        EXPECT_EQ(std::get<float>(parsed), static_cast<float>(c.expected)) << c.text;
    }
    for (const char* bad : {"", "m", "1..2", "1e", "inf", "nan", "0x10", "1 2"})
        EXPECT_TRUE(std::holds_alternative<QuantityError>(ParseQuantity(bad, QuantityKind::Length))) << bad;
}

TEST(Budget, TermsSumToTheDiagonalAndMatchHandWork) {
    ObservationSet set;
    set.values[OBS_D] = 1000;
    set.sigmas[OBS_Oo] = 0.01f;
    set.sigmas[OBS_Xo] = 0.05f;
    set.sigmas[OBS_D] = 0.02f;
    const ErrorBudget budget = ComputeBudget(Linearize(set));
    const Matrix c = PropagateErrors(set);
    for (int axis : {COMP_X, COMP_Y, COMP_Z})
        EXPECT_NEAR(budget.total[axis], c(axis, axis), 1e-6 * c(axis, axis) + 1e-12);
    EXPECT_DOUBLE_EQ(budget.total[COMP_HORIZONTAL], budget.total[COMP_X] + budget.total[COMP_Y]);

    // At level flight, Y comes from the roll angle alone: (D * sigma in radians)^2.
    const BudgetGroup& first = budget.groups.front();
    EXPECT_EQ(first.sensor, "INS attitude");
    const double rad = static_cast<float>(0.01f * (3.141592653589793 / 180.0));
    EXPECT_NEAR(first.terms.front().variance[COMP_Y], 1000.0 * 1000.0 * rad * rad, 1e-7 * 0.0305); // Sigma holds a float
    EXPECT_EQ(first.terms.front().observation, OBS_Oo);
    // X from the GNSS alone, Z from the range alone.
    for (const BudgetGroup& g : budget.groups) {
        if (g.sensor == "GNSS position") {
            EXPECT_NEAR(g.variance[COMP_X], 0.05 * 0.05, 1e-9);
        }
        if (g.sensor == "laser range") {
            EXPECT_NEAR(g.variance[COMP_Z], 0.02 * 0.02, 1e-9);
        }
    }
    for (std::size_t i = 1; i < budget.groups.size(); ++i) {
        const auto& a = budget.groups[i - 1].variance;
        const auto& b = budget.groups[i].variance;
        EXPECT_GE(a[COMP_X] + a[COMP_Y] + a[COMP_Z], b[COMP_X] + b[COMP_Y] + b[COMP_Z]); // largest first
    }
}

// Closed forms: 1-D normal quantiles, the Rayleigh distribution, and the Maxwell distribution.
TEST(Accuracy, RadialQuantilesMatchClosedForms) {
    const double s = 0.3;
    EXPECT_NEAR(RadialQuantile({s}, 0.90), 1.6448536269514722 * s, 1e-9);
    EXPECT_NEAR(RadialQuantile({s}, 0.95), 1.959963984540054 * s, 1e-9);
    EXPECT_NEAR(RadialQuantile({s, s}, 0.90), s * std::sqrt(-2 * std::log(0.10)), 1e-8);
    EXPECT_NEAR(RadialQuantile({s, s}, 0.95), s * std::sqrt(-2 * std::log(0.05)), 1e-8);
    EXPECT_NEAR(RadialQuantile({s, 0.0}, 0.95), 1.959963984540054 * s, 1e-8); // a line
    EXPECT_NEAR(RadialQuantile({s, 0.0, 0.0}, 0.90), 1.6448536269514722 * s, 1e-8);
    EXPECT_NEAR(RadialQuantile({s, s, 0.0}, 0.95), s * std::sqrt(-2 * std::log(0.05)), 1e-8); // a disc
    // Maxwell: P(k) = erf(k / sqrt 2) - sqrt(2 / pi) k exp(-k^2 / 2); solved here by bisection.
    for (double p : {0.90, 0.95}) {
        double lo = 0, hi = 10;
        for (int i = 0; i < 100; ++i) {
            const double k = (lo + hi) / 2;
            const double cdf = std::erf(k / std::sqrt(2.0)) - std::sqrt(2 / 3.141592653589793) * k * std::exp(-k * k / 2);
            (cdf < p ? lo : hi) = k;
        }
        EXPECT_NEAR(RadialQuantile({s, s, s}, p), lo * s, 1e-8) << p;
    }
}

TEST(Accuracy, MeasuresUseTheActualHorizontalCovariance) {
    // Axes of 0.2 m and 0.1 m, the major one at 30 degrees from X towards Y.
    const double a = 0.2, b = 0.1, t = 30 * 3.141592653589793 / 180;
    Matrix c(3, 3, 0.0f);
    c(0, 0) = static_cast<float>(a * a * std::cos(t) * std::cos(t) + b * b * std::sin(t) * std::sin(t));
    c(1, 1) = static_cast<float>(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
    c(0, 1) = c(1, 0) = static_cast<float>((a * a - b * b) * std::sin(t) * std::cos(t));
    c(2, 2) = 0.25f * 0.25f;
    const AccuracyMeasures m = ComputeAccuracy(c);
    EXPECT_NEAR(m.ellipse.major, a, 1e-6);
    EXPECT_NEAR(m.ellipse.minor, b, 1e-6);
    EXPECT_NEAR(m.ellipse.azimuthDeg, 30, 1e-4);
    EXPECT_NEAR(m.le1Sigma, 0.25, 1e-7);
    EXPECT_NEAR(m.le95, 1.959963984540054 * 0.25, 1e-7);
    // The circular error depends only on the axes, so it equals that of the unrotated ellipse.
    EXPECT_NEAR(m.ce90, RadialQuantile({a, b}, 0.90), 1e-6);
    EXPECT_GT(m.ce90, 1.6448536269514722 * a); // more than the major axis alone
    EXPECT_LT(m.ce90, a * std::sqrt(-2 * std::log(0.10))); // less than a circle of the major axis
    EXPECT_NEAR(m.se95, RadialQuantile({0.25, a, b}, 0.95), 1e-6);
}

TEST(Accuracy, OverflowGivesNotANumberInsteadOfHanging) {
    Matrix c(3, 3, 0.0f);
    c(0, 0) = INFINITY;
    EXPECT_TRUE(std::isnan(ComputeAccuracy(c).ce90));
}

} // namespace
