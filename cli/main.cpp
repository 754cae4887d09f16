// SPDX-License-Identifier: MIT
// quorvel-cli: the dialog's calculation for scripts and batches, with an error budget and
// standard accuracy measures.
#include "Batch.h"
#include "Fields.h"
#include "FileError.h"
#include "Observations.h"
#include "Quantity.h"
#include "QuorvelVersion.h"
#include "SetDocument.h"
#include "SurveyError.h"
#include "SurveyInfo.h"
#include "Survey.h"
#include "SweepRun.h"
#include "Text.h"
#include "WorkerThreads.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <random>
#include <thread>

using analysis::Field;
using analysis::FieldNamed;
using analysis::InputError;
using analysis::quotedText;
using analysis::ReadPlainNumber;
using analysis::SigmaName;
using analysis::StoreField;
using analysis::ValueName;

namespace {

constexpr const char* kFooter = R"(
Lengths are in metres and angles in degrees unless a unit follows the number:
m, cm, mm for lengths; deg, rad, mrad, arcsec for angles ("2cm", "20 arcsec").
--sigma-Xo ... --sigma-OK give the standard deviations, in the unit of their
observation; anything not given is 0, and none may be negative. Symbols:
GNSS position Xo Yo Zo, INS attitude Oo Po Ko (roll, pitch, heading), scanner
swing angles A B, laser range D, lever arm OX OY OZ, boresight OO OP OK.

Examples:
  quorvel-cli --D 1000 --sigma-D 2cm --A 15 --sigma-A 20arcsec --sigma-Xo 5cm
  quorvel-cli set.json --accuracy
  quorvel-cli --batch sets.csv --accuracy --output results.csv
  quorvel-cli profile.json --sweep H=800:2000:400 --sweep A=-30:30:1
  quorvel-cli info points.las      (also an SBET or an ASCII trajectory)
  quorvel-cli survey --points in.las --trajectory sbet.out --sensor s.json \
                     -o out.las

--sweep H=... gives the flying height above flat terrain; each point's range D
then follows from the height, the scan angle and the attitude. The swept values
lead each row; with H, so does the range it gives.

--monte-carlo draws samples of the observations (normal, correlated as given)
through the ground-point model itself and compares its 95 % intervals with the
first-order ones (GUM Supplement 1, JCGM 101); auto runs until they are stable.

--jobs runs at most 4 threads per hardware thread; more only add switching.

Example sets, batches and flight profiles:
  %EXAMPLES%

Exit status: 0 done, 1 bad input or output, 2 bad command line, 3 done but
some results are not finite (a warning on standard error says which).

Report bugs at )" QUORVEL_BUG_REPORT R"(.)";

// Where the examples are: as the environment says (the manual page is made from --help in the
// build tree, for the package), beside an installed program (whatever its prefix), else in the
// source tree of a program run from its build tree, else where the package puts them.
std::string examplesFolder() {
    if (const char* named = std::getenv("QUORVEL_EXAMPLES"); named && *named) // for the manual page
        return named;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = program.parent_path().parent_path() / "share/doc/quorvel/examples";
        if (std::filesystem::is_directory(installed, error))
            return installed.lexically_normal().string();
        if (std::filesystem::exists(program.parent_path() / "CMakeFiles", error) &&
            std::filesystem::is_directory(QUORVEL_SOURCE_EXAMPLES_DIR, error))
            return QUORVEL_SOURCE_EXAMPLES_DIR;
    }
    return QUORVEL_EXAMPLES_DIR;
}

std::string footer() {
    std::string text = kFooter;
    const std::size_t at = text.find("%EXAMPLES%");
    return text.replace(at, std::string_view("%EXAMPLES%").size(), examplesFolder());
}

struct Arguments {
    std::array<std::string, OBSERVATION_COUNT> values, sigmas;
    std::string input, batch, output, format, monteCarlo, seed, jobs, file;
    std::vector<std::string> correlations, sweeps;
    bool budget = false, accuracy = false, crlf = false, version = false;
    bool anyObservation() const {
        for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
            if (!values[i].empty() || !sigmas[i].empty())
                return true;
        return false;
    }
};

// An option given an empty value ("--D ''") is refused, as an empty CSV or JSON field is, not
// taken as not given.
std::string notEmpty(const std::string& value) { return value.empty() ? "an empty value" : std::string(); }

void describe(CLI::App& app, Arguments& a) {
    app.get_formatter()->column_width(24);
    app.footer(footer());
    app.add_option("set", a.file, "the same as --input FILE")->type_name("FILE")->check(notEmpty);
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        const std::string symbol = ValueName(i), unit = IsAngular(i) ? "deg" : "m";
        app.add_option("--" + symbol, a.values[i], std::string(analysis::kObservationWords[i]) + ", " + unit)
            ->group("Observations (each NAME also has --sigma-NAME, its standard deviation)")
            ->type_name("VALUE")
            ->check(notEmpty);
        app.add_option("--" + SigmaName(i), a.sigmas[i], "standard deviation of " + symbol)
            ->group("")
            ->type_name("SIGMA")
            ->check(notEmpty);
    }
    app.add_option("-i,--input", a.input, "one set as JSON (- for standard input)")->type_name("FILE")->check(notEmpty);
    app.add_option("-b,--batch", a.batch, "many sets as CSV (- for standard input)")
        ->type_name("FILE")
        ->check(notEmpty);
    app.add_option("-f,--format", a.format, "text (one set), json or csv (batch: csv)")->type_name("FORMAT");
    app.add_option("-o,--output", a.output, "write FILE (whole or not at all)")->type_name("FILE")->check(notEmpty);
    app.add_flag("--budget", a.budget, "each observation's share of the variance");
    app.add_flag("--accuracy", a.accuracy, "LE, CE, SE, RMSE and the error ellipse");
    app.add_option("--correlation", a.correlations, "observations A and B correlate by R (repeat)")
        ->type_name("A,B=R")
        ->take_all();
    app.add_option("--sweep", a.sweeps, "vary NAME over a grid (repeat: all combinations)")
        ->type_name("NAME=START:STOP:STEP")
        ->take_all();
    app.add_option("--monte-carlo", a.monteCarlo, "check the first-order answer with N samples, or auto")
        ->type_name("N|auto");
    app.add_option("--seed", a.seed, "the Monte Carlo seed (default: chosen and shown)")->type_name("S");
    app.add_option("-j,--jobs", a.jobs, "threads (default: all cores)")->type_name("N");
    app.add_flag("--crlf", a.crlf, "end text lines with CR LF, as the dialog");
    app.add_flag("--version", a.version, "print the version and exit");
}

// What the parser cannot tell: which sources of observations go together.
void checkSources(Arguments& a) {
    if (!a.file.empty()) {
        if (!a.input.empty())
            throw CLI::ValidationError("a set file and --input cannot be given together");
        a.input = a.file;
    }
    if (!a.format.empty() && a.format != "text" && a.format != "json" && a.format != "csv")
        throw CLI::ValidationError("--format", "expected text, json or csv, not " + quotedText(a.format));
    if (!a.input.empty() && !a.batch.empty())
        throw CLI::ValidationError("--input and --batch cannot be given together");
    if (!a.batch.empty() && !a.sweeps.empty())
        throw CLI::ValidationError("--sweep varies one set (options or --input); it cannot be given with --batch");
    if ((!a.input.empty() || !a.batch.empty()) && a.anyObservation())
        throw CLI::ValidationError(
            "observation options such as --D cannot be given with --input or --batch, which bring their own");
}

int printVersion() {
    io::Output out("");
    out.write("quorvel-cli " + std::string(quorvel_version::kText) + "\n");
    return 0;
}

// A whole number from `least` to 2^64 - 1, for --jobs and --seed.
std::uint64_t wholeNumber(const std::string& option, const std::string& text, std::uint64_t least,
                          const std::string& expected) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < least)
        throw CLI::ValidationError(option, "expected " + expected + ", not " + quotedText(text));
    return n;
}

// The options a mistyped one most likely meant: the same name in other letter case
// (--d for --D, -d for --D).
std::string didYouMean(const CLI::App& app, const std::vector<std::string>& extras) {
    const auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& extra : extras) {
        const std::size_t dashes = extra.find_first_not_of('-');
        if (dashes == 0 || dashes == std::string::npos)
            continue;
        const std::string name = lower(extra.substr(dashes, extra.find('=') - dashes));
        for (const CLI::Option* option : app.get_options())
            for (const std::string& candidate : option->get_lnames())
                if (lower(candidate) == name && "--" + candidate != extra)
                    return "; did you mean --" + candidate + "?";
    }
    return {};
}

// The correlations of the command line and of the input, checked once for all rows: a set
// of coefficients that no distribution has is refused whatever the sigmas.
std::vector<analysis::Correlation> correlationsOf(const Arguments& a, std::vector<analysis::Correlation> fromInput,
                                                  const std::string& source) {
    for (const std::string& text : a.correlations)
        fromInput.push_back(analysis::ParseCorrelation(text, "option --correlation"));
    ObservationSet everyOneVaries;
    everyOneVaries.sigmas.fill(1.0f);
    try {
        analysis::InputModel(everyOneVaries, fromInput);
    } catch (const analysis::CorrelationError& e) {
        throw InputError((a.correlations.empty() ? source + ", /correlations" : std::string("correlations")) + ": " +
                         e.what());
    }
    return fromInput;
}

// A line on standard error while a long Monte Carlo run goes on, where a person watches it.
std::function<void(std::uint64_t)> progressLine() {
    if (!isatty(2))
        return {};
    const auto start = std::chrono::steady_clock::now();
    return [start](std::uint64_t done) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1))
            std::fprintf(stderr, "\rquorvel-cli: Monte Carlo, %llu samples ", static_cast<unsigned long long>(done));
    };
}

std::uint64_t seedOf(const Arguments& a) {
    return wholeNumber("--seed", a.seed, 0, "a whole number from 0 to 2^64 - 1");
}

std::optional<analysis::MonteCarloSettings> monteCarloOf(const Arguments& a, unsigned threads) {
    if (a.monteCarlo.empty())
        return std::nullopt;
    analysis::MonteCarloSettings settings;
    if (a.monteCarlo != "auto") {
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(a.monteCarlo.data(), a.monteCarlo.data() + a.monteCarlo.size(), n);
        if (ec != std::errc() || end != a.monteCarlo.data() + a.monteCarlo.size() || n < 100 ||
            n > analysis::MonteCarloSettings::kMostSamples)
            throw CLI::ValidationError("--monte-carlo",
                                       "expected auto or a number of samples from 100 to 10^8 (each is kept: 24 "
                                       "bytes a sample, and 8 more for each thread that summarises), not " +
                                           quotedText(a.monteCarlo));
        settings.samples = n;
    }
    settings.seed = !a.seed.empty() ? seedOf(a) : std::random_device{}();
    settings.threads = threads;
    return settings;
}

// The status of a run whose output was written but holds results that are not finite.
constexpr int kNotFinite = 3;

void warn(const std::string& what) { std::fprintf(stderr, "quorvel-cli: warning: %s\n", what.c_str()); }

int run(const Arguments& a) {
    if ((!a.batch.empty() || !a.sweeps.empty()) && a.format == "text")
        throw CLI::ValidationError("--format",
                                   "text is for one set; a batch or sweep writes csv or json (one object per line)");
    const unsigned threads =
        a.jobs.empty() ? analysis::boundedThreads(std::thread::hardware_concurrency())
                       : analysis::boundedThreads(wholeNumber("--jobs", a.jobs, 1, "a whole number of threads from 1"));
    if (!a.seed.empty())
        seedOf(a); // a bad seed is refused even where nothing draws samples
    auto monteCarlo = monteCarloOf(a, threads);
    io::Output out(a.output);
    if (!a.batch.empty()) {
        const auto correlations = correlationsOf(a, {}, "");
        const OutputOptions options{a.budget, a.accuracy, monteCarlo.has_value(), correlations};
        io::InputFile in(a.batch);
        const std::uint64_t nonFinite = RunBatch(in, out,
                                                 {a.format == "json" ? BatchFormat::JsonLines : BatchFormat::Csv,
                                                  options,
                                                  {a.budget, a.accuracy, correlations, monteCarlo},
                                                  threads});
        out.commit();
        if (nonFinite > 0) {
            warn(std::to_string(nonFinite) + (nonFinite == 1 ? " row has" : " rows have") +
                 " results that are not finite (nan or inf): the observations overflow the arithmetic or the "
                 "geometry has no ground point");
            return kNotFinite;
        }
        return 0;
    } else {
        analysis::SetDocument input;
        std::string source;
        if (!a.input.empty()) {
            io::InputFile in(a.input);
            source = in.name();
            input = analysis::ReadSetDocument(in.readAll(analysis::kLargestSetDocument), source);
        } else {
            for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
                if (!a.values[i].empty())
                    StoreField(input.set, Field{i, false}, a.values[i], "option --" + ValueName(i));
                if (!a.sigmas[i].empty())
                    StoreField(input.set, Field{i, true}, a.sigmas[i], "option --" + SigmaName(i));
            }
        }
        const auto correlations = correlationsOf(a, input.correlations, source);
        if (monteCarlo)
            monteCarlo->progress = progressLine();
        const OutputOptions options{a.budget, a.accuracy, monteCarlo.has_value(), correlations};
        if (!a.sweeps.empty()) {
            std::vector<analysis::SweepAxis> axes;
            for (const std::string& text : a.sweeps)
                axes.push_back(SweepOption(text));
            // A profile's terrain, as the planner plots it.
            const analysis::Terrain terrain =
                input.planner ? analysis::Terrain{input.planner->slopeAcross, input.planner->slopeAlong}
                              : analysis::Terrain{};
            std::optional<analysis::SweepGrid> grid;
            try {
                grid.emplace(input.set, std::move(axes), terrain);
            } catch (const analysis::SweepError& e) {
                throw InputError(std::string("option --sweep: ") + e.what());
            }
            const SweepCounts counts = RunSweep(*grid, out,
                                                {a.format == "json" ? BatchFormat::JsonLines : BatchFormat::Csv,
                                                 options,
                                                 {a.budget, a.accuracy, correlations, monteCarlo},
                                                 threads});
            out.commit();
            if (counts.missed > 0)
                warn(std::to_string(counts.missed) + " of " + std::to_string(grid->size()) +
                     " points: the beam does not reach the terrain (it meets the terrain's plane at less than 0.1 "
                     "degrees, or points away from it), so there is no ground point; their figures are nan");
            if (counts.nonFinite > counts.missed)
                warn(std::to_string(counts.nonFinite - counts.missed) + " of " + std::to_string(grid->size()) +
                     " points have results that are not finite: the observations overflow the arithmetic");
            return counts.nonFinite > 0 ? kNotFinite : 0;
        }
        const auto result = analysis::evaluate(input.set, {a.budget, a.accuracy, correlations, monteCarlo});
        if (monteCarlo && isatty(2) && result.monteCarlo && result.monteCarlo->samples > 0)
            std::fprintf(stderr, "\r%60s\r", ""); // the progress line, if there was one, goes
        if (a.format == "csv") {
            std::string text = CsvHeader("", options);
            AppendCsvRow(text, 1, {}, result, options);
            out.write(text);
        } else {
            out.write(a.format == "json" ? JsonDocument(result, input.description) : TextReport(result, a.crlf));
        }
        out.commit();
        if (!analysis::isFinite(result)) {
            warn("the result is not finite (nan or inf): the observations overflow the arithmetic, or the "
                 "geometry has no ground point");
            return kNotFinite;
        }
        return 0;
    }
}

} // namespace

// quorvel-cli info FILE: a point cloud's or a trajectory's facts, for a first check.
int runInfo(int argc, char** argv) {
    CLI::App app{"Prints what to check first of a LAS point cloud (version, format, points, bounds,\n"
                 "CRS, GPS time base and range, flight lines, extra dimensions) or of a trajectory\n"
                 "(SBET or ASCII: time base and range, rate, gaps, position and attitude).",
                 "quorvel-cli info"};
    std::string file, angles = "deg";
    double gap = 0;
    app.add_option("file", file, "a LAS file, an SBET or an ASCII trajectory")->required()->type_name("FILE");
    app.add_option("--angles", angles, "an ASCII trajectory's angles: deg (the default) or rad")->type_name("UNIT");
    app.add_option("--gap", gap, "seconds between epochs that make a gap (default: 10 median intervals)")
        ->type_name("S");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "quorvel-cli info: %s (see quorvel-cli info --help)\n", e.what());
        return 2;
    }
    if (angles != "deg" && angles != "rad") {
        std::fprintf(stderr, "quorvel-cli info: --angles: expected deg or rad, not %s\n", quotedText(angles).c_str());
        return 2;
    }
    if (!(gap >= 0) || !std::isfinite(gap)) {
        std::fprintf(stderr, "quorvel-cli info: --gap: expected seconds above 0\n");
        return 2;
    }
    const std::string text =
        SurveyInfo(file, angles == "rad" ? survey::AngleUnit::Radians : survey::AngleUnit::Degrees, gap);
    io::Output out("");
    out.write(text);
    return 0;
}

// quorvel-cli survey: every point's uncertainty from its trajectory and the sensors' figures.
int surveyCommand(int argc, char** argv) {
    CLI::App app{"Computes, for every point of a LAS file, the covariance of the ground point from the\n"
                 "trajectory and the sensors' standard deviations, and writes the points unchanged\n"
                 "with added dimensions (LAS 1.4) or as CSV, with a summary on standard error.",
                 "quorvel-cli survey"};
    survey::SurveyOptions o;
    std::string format = "las", angles = "deg", week;
    app.add_option("--points", o.points, "the point cloud (LAS 1.0 to 1.4)")->required()->type_name("FILE");
    app.add_option("--trajectory", o.trajectory, "an SBET or an ASCII trajectory")->required()->type_name("FILE");
    app.add_option("--trajectory-accuracy", o.trajectoryAccuracy, "the SBET's smrmsg accuracy file")->type_name("FILE");
    app.add_option("--sensor", o.sensor, "the sensor figures (JSON, see the examples)")->required()->type_name("FILE");
    app.add_option("-o,--output", o.output, "the result (whole or not at all)")->required()->type_name("FILE");
    app.add_option("--format", format, "las (the default) or csv")->type_name("FORMAT");
    app.add_option("--crs", o.crs, "the points' CRS, where the file has none or a wrong one")->type_name("CRS");
    app.add_option("--trajectory-crs", o.trajectoryCrs, "an ASCII X Y Z trajectory's CRS (default: the points')")
        ->type_name("CRS");
    app.add_option("--gps-week", week, "the GPS week, to match week seconds to adjusted time")->type_name("N");
    app.add_option("--angles", angles, "an ASCII trajectory's angles: deg (the default) or rad")->type_name("UNIT");
    app.add_option("--gap", o.gap, "seconds between epochs that make a gap (default: 10 intervals)")->type_name("S");
    app.add_option("--summary", o.summary, "the summary as JSON")->type_name("FILE");
    std::string jobs;
    app.add_option("-j,--jobs", jobs, "threads (default: all cores; at most 4 per core)")->type_name("N");
    app.footer("Conventions: attitude roll, pitch, heading in north-east-down, Rz(heading) Ry(pitch)\n"
               "Rx(roll); body forward-right-down; lever arm and boresight in the body frame; a\n"
               "linear scanner whose angle is positive to starboard. See the README.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "quorvel-cli survey: %s (see quorvel-cli survey --help)\n", e.what());
        return 2;
    }
    if (format != "las" && format != "csv") {
        std::fprintf(stderr, "quorvel-cli survey: --format: expected las or csv, not %s\n", quotedText(format).c_str());
        return 2;
    }
    if (angles != "deg" && angles != "rad") {
        std::fprintf(stderr, "quorvel-cli survey: --angles: expected deg or rad, not %s\n", quotedText(angles).c_str());
        return 2;
    }
    if (!week.empty())
        o.gpsWeek = static_cast<long>(wholeNumber("--gps-week", week, 0, "a GPS week number"));
    o.jobs = jobs.empty()
                 ? analysis::boundedThreads(std::thread::hardware_concurrency())
                 : analysis::boundedThreads(wholeNumber("--jobs", jobs, 1, "a whole number of threads from 1"));
    o.csv = format == "csv";
    o.angles = angles == "rad" ? survey::AngleUnit::Radians : survey::AngleUnit::Degrees;
    o.software = "quorvel-cli " + std::string(quorvel_version::kText);
    survey::Progress progress;
    if (isatty(2))
        progress = [last = std::chrono::steady_clock::now()](double, const std::string& message) mutable {
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(1)) {
                last = std::chrono::steady_clock::now();
                std::fprintf(stderr, "\rquorvel-cli survey: %s ", message.c_str());
            }
            return true;
        };
    const survey::Summary summary = survey::runSurvey(o, progress);
    if (progress)
        std::fprintf(stderr, "\r%60s\r", "");
    std::fputs(("quorvel-cli survey: " + summary.text()).c_str(), stderr);
    return summary.status();
}

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::string_view(argv[1]) == "info")
            return runInfo(argc - 1, argv + 1);
        if (argc >= 2 && std::string_view(argv[1]) == "survey")
            return surveyCommand(argc - 1, argv + 1);
        CLI::App app{"Propagates the variances of the fifteen observations of one airborne laser\n"
                     "return to the ground point, as the Quorvel dialog does, for scripts and batches.",
                     "quorvel-cli"};
        Arguments arguments;
        describe(app, arguments);
        try {
            app.parse(argc, argv);
        } catch (const CLI::Success& e) { // --help
            return app.exit(e);
        } catch (const CLI::ExtrasError& e) {
            std::fprintf(stderr, "quorvel-cli: %s%s (see quorvel-cli --help)\n", e.what(),
                         didYouMean(app, app.remaining()).c_str());
            return 2;
        } catch (const CLI::ParseError& e) {
            std::fprintf(stderr, "quorvel-cli: %s (see quorvel-cli --help)\n", e.what());
            return 2;
        }
        if (arguments.version)
            return printVersion();
        checkSources(arguments);
        if (arguments.input.empty() && arguments.batch.empty() && arguments.sweeps.empty() &&
            !arguments.anyObservation()) {
            std::fprintf(stderr,
                         "quorvel-cli: nothing to calculate: give observations, --input or --batch (see --help)\n");
            return 2;
        }
        return run(arguments);
    } catch (const CLI::Error& e) {
        std::fprintf(stderr, "quorvel-cli: %s (see quorvel-cli --help)\n", e.what());
        return 2;
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    } catch (const io::FileError& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    } catch (const survey::SurveyError& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    } catch (const analysis::ThreadStartError& e) {
        std::fprintf(stderr, "quorvel-cli: %s; try fewer with --jobs\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quorvel-cli: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "quorvel-cli: an unexpected error\n");
        return 1;
    }
}
