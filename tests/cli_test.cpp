// SPDX-License-Identifier: MIT
// quorvel-cli as a program: its reports, its batches, and what it does with hostile input
// and awkward outputs.
#include "CliRunner.h"
#include "Propagation.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace {

std::string withoutCarriageReturns(std::string s) {
    std::erase(s, '\r');
    return s;
}

std::string header(const std::string& lead = "") { return batchHeader(lead); }
std::string row(const std::string& d, const std::string& lead = "") { return batchRow(d, lead); }

long lineCount(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

TEST(Cli, ReportEqualsTheDialogReport) {
    ObservationSet set;
    set.values[OBS_D] = 1000;
    set.values[OBS_A] = 15;
    set.values[OBS_Ko] = 92;
    set.sigmas[OBS_D] = 0.02f;
    set.sigmas[OBS_A] = static_cast<float>(20.0 / 3600.0);
    set.sigmas[OBS_Xo] = 0.05f;
    const std::string dialog = FormatReport(PropagateErrors(set));
    const std::vector<std::string> args = {"--D",       "1000", "--A",       "15",       "--Ko",       "92",
                                           "--sigma-D", "2cm",  "--sigma-A", "20arcsec", "--sigma-Xo", "0.05"};
    const CliRun lf = runCli(args);
    EXPECT_EQ(lf.status, 0) << lf.err;
    EXPECT_EQ(lf.out, withoutCarriageReturns(dialog));
    auto crlf = args;
    crlf.push_back("--crlf");
    EXPECT_EQ(runCli(crlf).out, dialog);
}

TEST(Cli, JsonAndCsvCarryTheSameNumbersAsTheyRead) {
    ScratchDirectory dir;
    const std::string doc =
        dir.write("set.json", "\xEF\xBB\xBF{\"description\": \"bench \\\"7\\\"\", \"observations\": "
                              "{\"D\": {\"value\": 1000, \"sigma\": \"2 cm\"}, \"Oo\": {\"sigma\": 0.01}}}");
    const CliRun text = runCli({"--input", doc});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, runCli({"--D", "1000", "--sigma-D", "0.02", "--sigma-Oo", "0.01"}).out);
    const CliRun json = runCli({"--input", doc, "--format", "json", "--budget", "--accuracy"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"description\": \"bench \\\"7\\\"\""), std::string::npos) << json.out;
    // Short texts that read back to the same numbers: 0.02^2 in single precision.
    EXPECT_NE(json.out.find("[0, 0, 0.0004]"), std::string::npos) << json.out;
    for (const char* member : {"\"covariance\"", "\"budget\"", "\"ce50\"", "\"se95\"", "\"rmse_h\"", "\"le68\""})
        EXPECT_NE(json.out.find(member), std::string::npos) << member;
    const CliRun csv = runCli({"--input", doc, "--format", "csv", "--budget", "--accuracy"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(lineCount(csv.out), 2);
    EXPECT_NE(csv.out.find(",ce50,"), std::string::npos);
    EXPECT_NE(csv.out.find(",var_z_D"), std::string::npos);
}

struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
    std::string input = "";
};

class CliRefuses : public testing::TestWithParam<BadInput> {};

TEST_P(CliRefuses, WithOneClearMessageAndStatus) {
    const CliRun run = runCli(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRefuses,
    testing::Values(
        BadInput{"no_input_at_all", {}, 2, "quorvel-cli: nothing to calculate"},
        BadInput{"not_a_number", {"--D", "abc"}, 1, "quorvel-cli: option --D: 'abc' is not a number"},
        BadInput{"unknown_unit",
                 {"--sigma-Ko", "20arcsex"},
                 1,
                 "option --sigma-Ko: '20arcsex' has an unknown unit 'arcsex' (use deg, rad, mrad, arcsec)"},
        BadInput{"length_unit_on_angle", {"--A", "5cm"}, 1, "unknown unit 'cm'"},
        BadInput{"overflow", {"--D", "1e39"}, 1, "option --D: '1e39' is out of range"},
        BadInput{"negative_sigma",
                 {"--sigma-D", "-2cm"},
                 1,
                 "option --sigma-D: '-2cm' is negative; a standard deviation must not be"},
        BadInput{"unknown_option", {"--Q", "5"}, 2, "--Q"},
        BadInput{"jobs_zero", {"--jobs", "0", "--batch", "-"}, 2, "--jobs"},
        BadInput{"missing_file",
                 {"--input", "/nonexistent/set.json"},
                 1,
                 "/nonexistent/set.json: cannot open (No such file or directory)"},
        BadInput{"directory_input", {"--batch", "/tmp"}, 1, "/tmp: is a directory, not a file"},
        BadInput{"input_and_options", {"--input", "x.json", "--D", "5"}, 2, "cannot be given with --input or --batch"},
        BadInput{"bad_format", {"--format", "xml"}, 2, "xml"},
        BadInput{"text_batch", {"--batch", "-", "--format", "text"}, 2, "text is for one set"},
        BadInput{"bad_json",
                 {"--input", "-"},
                 1,
                 "standard input, line 2, column 8: not valid JSON",
                 "{\"observations\":\n {\"D\": }}"},
        BadInput{"duplicate_key",
                 {"--input", "-"},
                 1,
                 "standard input, /observations/D/sigma: the key 'sigma' appears twice",
                 R"({"observations": {"D": {"sigma": 1, "sigma": 2}}})"},
        BadInput{"huge_bad_field",
                 {"--input", "-"},
                 1,
                 "/observations/D/value: '" + std::string(59, '9'),
                 R"({"observations": {"D": {"value": ")" + std::string(1'000'000, '9') + R"(x"}}})"},
        BadInput{"empty_batch", {"--batch", "-"}, 1, "standard input: no header row"},
        BadInput{
            "short_header", {"--batch", "-"}, 1, "line 1: the header lacks 28 of the thirty columns", "Xo,sigma-Xo\n"},
        BadInput{"csv_bad_field",
                 {"--batch", "-"},
                 1,
                 "standard input, line 3, column 1: 'x' is not a number",
                 header() + row("5") + "x" + row("5").substr(1)},
        BadInput{
            "csv_tiny_and_huge_alike", {"--batch", "-"}, 1, "line 3, column", header() + row("1e-400") + row("1e400")}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing file is replaced only by a complete result, keeping its mode; a FIFO stays a
// FIFO and is written directly; a symbolic link keeps pointing where it did.
TEST(CliOutput, FilesAreReplacedWholeOrNotAtAllAndKeepTheirMode) {
    ScratchDirectory dir;
    const std::string good = dir.write("good.csv", header() + row("1000") + "\n# a comment\n" + row("500"));
    const std::string bad = dir.write("bad.csv", header() + row("1000") + row("12x"));
    const std::string out = dir.write("out.csv", "precious\n");
    chmod(out.c_str(), 0640);

    const CliRun failed = runCli({"--batch", bad, "--output", out});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("line 3, column"), std::string::npos) << failed.err;
    EXPECT_EQ(readFile(out), "precious\n");

    ASSERT_EQ(runCli({"--batch", good, "--output", out}).status, 0);
    EXPECT_EQ(lineCount(readFile(out)), 3);
    struct stat st {};
    stat(out.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = (dir / "link.csv").string();
    ASSERT_EQ(symlink(out.c_str(), link.c_str()), 0);
    ASSERT_EQ(runCli({"--batch", good, "--output", link, "--format", "json"}).status, 0);
    struct stat lst {};
    lstat(link.c_str(), &lst);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(readFile(out).substr(0, 8), "{\"row\":1");

    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".quorvel-", 0), std::string::npos) << "temporary left";
}

TEST(CliOutput, SpecialFilesAreWrittenDirectly) {
    ScratchDirectory dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    const CliRun run = runCli({"--D", "1000", "--sigma-D", "2cm", "--output", fifo});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received.substr(0, 8), "[Result]");
    struct stat st {};
    stat(fifo.c_str(), &st);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    EXPECT_EQ(runCli({"--D", "1", "--output", "/dev/null"}).status, 0);
    const CliRun full = runCli({"--D", "1", "--output", "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("/dev/full: write failed (No space left on device)"), std::string::npos) << full.err;
    const CliRun stdoutFull = runCli({"--D", "1"}, "", "/dev/full");
    EXPECT_EQ(stdoutFull.status, 1);
    EXPECT_NE(stdoutFull.err.find("standard output: write failed"), std::string::npos) << stdoutFull.err;
    const CliRun directory = runCli({"--D", "1", "--output", dir.path().string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find(": is a directory"), std::string::npos) << directory.err;
}

TEST(CliOutput, OutOfMemoryIsSaidAndLeavesNothing) {
#if defined(QUORVEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    ScratchDirectory dir;
    const std::string out = (dir / "out.txt").string();
    // A shell sets the limit: 1 GB of address space, for the 3.2 GB that 10^8 samples take.
    const std::string command = "ulimit -v 1000000; exec " + std::string(QUORVEL_CLI) +
                                " --D 1000 --sigma-A 0.01 --monte-carlo 100000000 --jobs 1 --output " + out;
    const int status = std::system(("/bin/sh -c '" + command + "' 2>" + (dir / "err").string()).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(dir / "err"), "quorvel-cli: out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Columns that are not among the thirty come back beside their results; JSON lines carry
// the row and those columns; threads change nothing of the output, nor of an error.
TEST(CliBatch, ColumnsPassThroughAndThreadsChangeNothing) {
    ScratchDirectory dir;
    std::string text = header("id,\"label, long\"");
    for (int i = 0; i < 3000; ++i)
        text += row(std::to_string(500 + i), std::to_string(i) + ",\"pass " + std::to_string(i) + "\"");
    const std::string input = dir.write("in.csv", text);
    const CliRun one = runCli({"--batch", input, "--jobs", "1", "--accuracy", "--budget"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.substr(0, 35), "row,id,\"label, long\",c_xx,c_xy,c_xz");
    EXPECT_NE(one.out.find("\n3000,2999,\"pass 2999\","), std::string::npos);
    EXPECT_EQ(runCli({"--batch", input, "--jobs", "2", "--accuracy", "--budget"}).out, one.out);
    EXPECT_EQ(runCli({"--batch", input, "--jobs", "3", "--accuracy", "--budget"}).out, one.out);

    const CliRun json = runCli({"--batch", input, "--format", "json", "--jobs", "2"});
    EXPECT_EQ(lineCount(json.out), 3000);
    EXPECT_NE(json.out.find("{\"row\":3,\"input\":{\"id\":\"2\",\"label, long\":\"\\\"pass 2\\\"\"},\"covariance\":"),
              std::string::npos);

    text += row("oops");
    for (int i = 0; i < 2000; ++i)
        text += row("700");
    const std::string broken = dir.write("broken.csv", text);
    const CliRun sequential = runCli({"--batch", broken, "--jobs", "1"});
    const CliRun parallel = runCli({"--batch", broken, "--jobs", "2"});
    EXPECT_EQ(sequential.status, 1);
    EXPECT_EQ(parallel.status, 1);
    EXPECT_NE(parallel.err.find("line 3002, column"), std::string::npos) << parallel.err;
    EXPECT_EQ(parallel.err, sequential.err);
    EXPECT_EQ(parallel.out, sequential.out); // the rows before the bad one
    EXPECT_EQ(lineCount(parallel.out), 3001);
}

// Correlated inputs from options and JSON, and the Monte Carlo check, in every format.
TEST(CliMonteCarlo, CorrelationsAndTheCheckInEveryFormat) {
    ScratchDirectory dir;
    const std::string doc =
        dir.write("set.json", R"({"observations": {"D": {"value": 1000}, "A": {"value": 10, "sigma": 5},
        "Xo": {"sigma": "5 cm"}, "OX": {"sigma": "2 cm"}}, "correlations": [{"between": ["Xo", "OX"], "r": 0.5}]})");
    const CliRun text = runCli({"--input", doc, "--budget", "--monte-carlo", "20000", "--seed", "11"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\ncorrelations\n  Xo,OX"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("[Monte Carlo]\n\nSamples: 20000, seed 11"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Verdict: the linearisation does not hold"), std::string::npos) << text.out;
    // X = Xo + OX at level flight: 0.05^2 + 0.02^2 + 2 0.5 0.05 0.02 = 0.0039.
    const CliRun json =
        runCli({"--input", doc, "--format", "json", "--monte-carlo", "20000", "--seed", "11", "--jobs", "1"});
    EXPECT_NE(json.out.find("[0.0039"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"monte_carlo\": {\n    \"samples\": 20000,\n    \"seed\": 11"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"valid\": false"), std::string::npos);
    EXPECT_EQ(runCli({"--input", doc, "--format", "json", "--monte-carlo", "20000", "--seed", "11", "--jobs", "2"}).out,
              json.out);

    const std::string sets = dir.write("sets.csv", header() + row("1000") + row("800"));
    const CliRun batch =
        runCli({"--batch", sets, "--monte-carlo", "1000", "--seed", "5", "--budget", "--correlation", "A,D=0.3"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_NE(batch.out.find(",var_z_A_D,mc_samples,mc_seed,"), std::string::npos) << batch.out;
    EXPECT_EQ(runCli({"--batch", sets, "--monte-carlo", "1000", "--seed", "5", "--budget", "--correlation", "A,D=0.3",
                      "--jobs", "1"})
                  .out,
              batch.out);
    EXPECT_EQ(lineCount(batch.out), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Correlations, CliRefuses,
    testing::Values(
        BadInput{"correlation_out_of_range",
                 {"--D", "1", "--correlation", "Xo,Yo=1.5"},
                 1,
                 "correlations: the correlation Xo,Yo is 1.5; it must lie in [-1, 1]"},
        BadInput{"correlation_unknown_symbol",
                 {"--D", "1", "--correlation", "Xo,Q=0.5"},
                 1,
                 "option --correlation: 'Xo,Q=0.5' names an unknown observation"},
        BadInput{"correlation_malformed", {"--D", "1", "--correlation", "Xo:Yo=0.5"}, 1, "is not of the form A,B=r"},
        BadInput{"correlation_twice",
                 {"--D", "1", "--correlation", "Xo,Yo=0.5", "--correlation", "Yo,Xo=0.2"},
                 1,
                 "the correlation Yo,Xo is given twice"},
        BadInput{
            "correlations_inconsistent",
            {"--D", "1", "--correlation", "Xo,Yo=0.9", "--correlation", "Yo,Zo=0.9", "--correlation", "Xo,Zo=-0.9"},
            1,
            "the correlations among Xo, Yo, Zo are not consistent"},
        BadInput{"json_correlation_path",
                 {"--input", "-"},
                 1,
                 "standard input, /correlations/0/between/1: unknown observation 'Q'",
                 R"({"observations": {}, "correlations": [{"between": ["Xo", "Q"], "r": 0.1}]})"},
        BadInput{"monte_carlo_count",
                 {"--D", "1", "--monte-carlo", "12"},
                 2,
                 "expected auto or a number of samples from 100"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A sweep's rows are the single sets it stands for; threads change nothing.
TEST(CliSweep, RowsAreTheSetsOfTheGridInOrder) {
    const std::vector<std::string> sensors = {"--sigma-D", "2cm",        "--sigma-A", "0.001", "--sigma-Xo",
                                              "5cm",       "--sigma-Po", "0.005",     "--Oo",  "1.5"};
    std::vector<std::string> args = sensors;
    for (const char* s : {"--sweep", "H=800:2000:600", "--sweep", "A=-30deg:30deg:0.5deg", "--accuracy"})
        args.emplace_back(s);
    const CliRun sweep = runCli(args);
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    EXPECT_EQ(sweep.out.substr(0, 20), "row,H,A,D,c_xx,c_xy,");
    EXPECT_EQ(lineCount(sweep.out), 1 + 3 * 121);
    args.insert(args.end(), {"--jobs", "3"});
    EXPECT_EQ(runCli(args).out, sweep.out);

    // Row 2 * 121 + 61: H = 2000, A = 0; the same numbers as that set given on its own, with
    // the range the flat terrain gives (2000 m at a roll of 1.5 deg, scan angle 0).
    const std::size_t at = sweep.out.find("\n303,2000,0,");
    ASSERT_NE(at, std::string::npos);
    const std::string line = sweep.out.substr(at + 1, sweep.out.find('\n', at + 1) - at - 1);
    const std::string range = line.substr(11, line.find(',', 11) - 11);
    std::vector<std::string> single = sensors;
    single.insert(single.end(), {"--A", "0", "--D", range, "--accuracy", "--format", "csv"});
    const CliRun one = runCli(single);
    const std::string oneLine = one.out.substr(one.out.find('\n') + 1);
    EXPECT_EQ(line.substr(line.find(',', 11)), oneLine.substr(1, oneLine.size() - 2)) << line;
    EXPECT_NEAR(std::stod(range), 2000 / std::cos(1.5 * 3.141592653589793 / 180), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, CliRefuses,
    testing::Values(
        BadInput{"sweep_unknown_name", {"--sweep", "Q=1:2:1"}, 1, "option --sweep 'Q=1:2:1': unknown parameter 'Q'"},
        BadInput{"sweep_bad_form", {"--sweep", "A=1:2"}, 1, "expected NAME=START:STOP:STEP or NAME=VALUE"},
        BadInput{"sweep_bad_unit", {"--sweep", "A=1cm:2cm:1cm"}, 1, "'1cm' has an unknown unit 'cm'"},
        BadInput{"sweep_wrong_way", {"--sweep", "A=1:2:-1"}, 1, "the step -1 leads away from 2"},
        BadInput{"sweep_height_and_range", {"--sweep", "H=5", "--sweep", "D=4"}, 1, "H and D cannot both be swept"},
        BadInput{"sweep_negative_sigma", {"--sweep", "sigma-D=-1:1:1"}, 1, "must not be negative"},
        BadInput{"sweep_zero_height", {"--sweep", "H=0:100:50"}, 1, "a flying height must be above 0"},
        BadInput{"sweep_with_batch", {"--sweep", "H=5", "--batch", "-"}, 2, "cannot be given with --batch"},
        BadInput{"sweep_as_text", {"--sweep", "H=5", "--format", "text"}, 2, "a batch or sweep writes csv"},
        BadInput{"sweep_too_large", {"--sweep", "A=0:1:1e-9"}, 1, "values; at most 10000000 are allowed"}),
    [](const auto& info) { return std::string(info.param.name); });
