// SPDX-License-Identifier: MIT
// What quorvel-cli and the libraries under it do with input and surroundings meant to break
// them: documents nested or keyed without end, endless inputs, numbers longer than a count,
// threads the system will not give, outputs behind descriptors, links and write protection,
// interruptions, and figures that cannot be finite.
#include "CliRunner.h"
#include "DecimalScan.h"
#include "Fields.h"
#include "MonteCarlo.h"
#include "Quantity.h"
#include "SetDocument.h"
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <thread>

namespace {

std::string header(const std::string& lead = "") { return batchHeader(lead); }
std::string row(const std::string& d, const std::string& lead = "") { return batchRow(d, lead); }

std::string manyKeys(std::size_t count) {
    std::string text = R"({"observations": {}, "x": {)";
    for (std::size_t i = 0; i < count; ++i)
        text += "\"k" + std::to_string(i) + "\":0,";
    return text + R"("k0": 1}})";
}

struct Hostile {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message; // a part of the one line on standard error
    std::string input = "";
};

class HostileInput : public testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, GetsOneShortClearLineAndItsStatus) {
    const CliRun run = runCli(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_LT(run.err.size(), 240u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileInput,
    testing::Values(
        Hostile{"deeply_nested_json", {"-"}, 1, "nest deeper than 32 levels", std::string(200'000, '[')},
        Hostile{"repeated_key_after_many", {"-"}, 1, "/x/k0: the key 'k0' appears twice", manyKeys(60'000)},
        Hostile{"endless_document", {"--input", "/dev/zero"}, 1, "/dev/zero: longer than 1048576 bytes"},
        Hostile{"endless_batch", {"--batch", "/dev/zero"}, 1, "line 1: a record longer than 1048576 bytes"},
        Hostile{"open_quote_to_the_end",
                {"--batch", "-"},
                1,
                "a quoted field that is never closed?",
                header() + "\"" + std::string(1'100'000, 'x')},
        Hostile{"samples_beyond_memory",
                {"--D", "1", "--monte-carlo", "1000000000"},
                2,
                "from 100 to 10^8 (each is kept: 24 bytes a sample, and 8 more"},
        Hostile{"jobs_zero", {"--D", "1", "--jobs", "0"}, 2, "--jobs: expected a whole number of threads from 1"},
        Hostile{"jobs_negative", {"--D", "1", "--jobs", "-1"}, 2, "not '-1'"},
        Hostile{"jobs_not_a_number", {"--D", "1", "--jobs", "abc"}, 2, "not 'abc'"},
        Hostile{"seed_negative",
                {"--D", "1", "--monte-carlo", "100", "--seed", "-1"},
                2,
                "--seed: expected a whole number from 0 to 2^64 - 1"},
        Hostile{"seed_beyond_64_bits", {"--D", "1", "--seed", "18446744073709551616"}, 2, "--seed"},
        Hostile{"empty_option", {"--D", ""}, 2, "--D: an empty value"},
        Hostile{"empty_output", {"--D", "1", "--output", ""}, 2, "--output: an empty value"},
        Hostile{"mistyped_case", {"--d", "5"}, 2, "did you mean --D?"},
        Hostile{"mistyped_short", {"-d", "5"}, 2, "did you mean --D?"},
        Hostile{"quote_inside_a_number",
                {"--batch", "-"},
                1,
                "line 3, column 1: '5\" disk'",
                header() + row("700") + "5\" disk" + row("700").substr(1) + row("800")},
        Hostile{"passthrough_named_row",
                {"--batch", "-"},
                1,
                "the column 'row' has the name of a result column",
                header("row") + row("700", "1")},
        Hostile{"passthrough_named_sigma_x",
                {"--batch", "-"},
                1,
                "the column 'sigma_x' has the name",
                header("sigma_x") + row("700", "1")},
        Hostile{"set_file_and_input", {"a.json", "--input", "b.json"}, 2, "cannot be given together"}),
    [](const auto& info) { return std::string(info.param.name); });

// Results that cannot be finite are written, but said and marked by status 3.
TEST(HostileInput, FiguresThatCannotBeFiniteAreSaid) {
    const struct {
        std::vector<std::string> arguments;
        const char* warning;
    } cases[] = {
        {{"--Oo", "120", "--sweep", "H=1000"}, "1 of 1 points: the beam does not reach the terrain"},
        {{"--A", "95", "--sweep", "H=1000"}, "the beam does not reach the terrain"},
        {{"--Oo", "90", "--sweep", "H=1000"}, "the beam does not reach the terrain"},
        {{"--D", "1000", "--sigma-D", "3e38"}, "the result is not finite"},
        {{"--batch", "-"}, "1 row has results that are not finite"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments, header() + row("1000") + row("1e38").replace(0, 1, "3e38"));
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        EXPECT_FALSE(run.out.empty());
    }
    // The dialog's report itself stays as the dialog writes it; the Monte Carlo columns keep
    // apart however wide their figures.
    const CliRun wide = runCli({"--D", "1000", "--sigma-A", "1e30", "--monte-carlo", "1000", "--seed", "1"});
    EXPECT_EQ(wide.status, 3) << wide.err;
    const std::size_t at = wide.out.find("\nSigma(X):      ", wide.out.find("[Monte Carlo]"));
    ASSERT_NE(at, std::string::npos) << wide.out;
    const std::string line = wide.out.substr(at + 1, wide.out.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" m "), std::string::npos) << line;
}

TEST(HostileInput, MoreThreadsThanHelpAreBoundedAndTheFiguresStay) {
    const std::vector<std::string> set = {"--D", "1000", "--sigma-A", "0.01", "--monte-carlo", "2000", "--seed", "3"};
    auto many = set;
    many.insert(many.end(), {"--jobs", "4294967295"});
    const CliRun bounded = runCli(many);
    EXPECT_EQ(bounded.status, 0) << bounded.err;
    EXPECT_EQ(bounded.out, runCli(set).out);
    EXPECT_EQ(analysis::boundedThreads(100000), analysis::mostUsefulThreads());
    EXPECT_EQ(analysis::boundedThreads(0), 1u);
}

// A group whose threads cannot all start runs none of its work and says so; the caller is
// left with nothing half done.
TEST(WorkerThreads, AGroupThatCannotStartDoesNoWork) {
#if defined(QUORVEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the address sanitizer's own mappings do not fit under an address-space limit";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No room for another thread's stack: the address space ends just above what is used.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (4 << 20);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_AS, &r);
        std::atomic<int> ran{0};
        try {
            analysis::runOnThreads(8, [&](unsigned) { ++ran; });
        } catch (const analysis::ThreadStartError& e) {
            _exit(ran == 0 && std::string(e.what()).find("cannot start thread 2 of 8") == 0 ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WorkerThreads, EveryBodyRunsOnceAndTheFirstErrorComesBack) {
    std::atomic<unsigned> sum{0};
    analysis::runOnThreads(5, [&](unsigned i) { sum += i + 1; });
    EXPECT_EQ(sum, 15u);
    EXPECT_THROW(analysis::runOnThreads(3,
                                        [](unsigned i) {
                                            if (i == 2)
                                                throw std::runtime_error("two");
                                        }),
                 std::runtime_error);
}

TEST(HostileNumbers, LongDigitStringsAreCountedNotWrapped) {
    const std::string digits(3'000'000, '7');
    const analysis::DecimalScan scan = analysis::scanDecimal(digits);
    EXPECT_EQ(scan.length, digits.size());
    EXPECT_FALSE(scan.exact);
    double value = 0;
    EXPECT_FALSE(analysis::readQuantityInDouble(digits, analysis::QuantityKind::Length, value));
    EXPECT_NE(analysis::quantityProblem(digits, analysis::QuantityKind::Length).find("out of range"),
              std::string::npos);
    const std::string tiny = "0." + std::string(3'000'000, '0') + "1";
    EXPECT_TRUE(analysis::readQuantityInDouble(tiny, analysis::QuantityKind::Length, value));
    EXPECT_EQ(value, 0.0);
}

TEST(HostileNumbers, ToleranceOfAFigureThatRoundsUpADigit) {
    // 9.96 to two digits is 10 = 1.0 x 10^1: half a unit of its last digit is 0.5.
    EXPECT_EQ(analysis::numericalTolerance(9.96, 2), 0.5);
    EXPECT_EQ(analysis::numericalTolerance(9.94, 2), 0.05);
    EXPECT_EQ(analysis::numericalTolerance(0.0996, 2), 0.005);
    EXPECT_EQ(analysis::numericalTolerance(99.5, 2), 5.0);
}

TEST(HostileDocuments, ParseErrorsKeepTheirWordsWhole) {
    try {
        analysis::readSetDocument("{\"observations\": ill-formed-and-then-some-more-text-than-sixty-characters-long}",
                                  "doc");
        FAIL();
    } catch (const analysis::InputError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("(syntax error while parsing value - invalid literal; last read: '\"observations\": i')"),
                  std::string::npos)
            << what;
    }
}

// Outputs behind descriptors, links and write protection.
class HostileOutput : public testing::Test {
protected:
    ScratchDirectory dir;
    int shell(const std::string& command) {
        const int status = std::system(("/bin/sh -c '" + command + "' 2>" + (dir / "err").string()).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(HostileOutput, ADescriptorPathAppendsWhereTheShellAppends) {
    const std::string log = dir.write("log", "kept\n");
    for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        ASSERT_EQ(shell(std::string(QUORVEL_CLI) + " --D 1 --output " + path + " >> " + log), 0)
            << readFile(dir / "err");
    }
    const std::string text = readFile(log);
    EXPECT_EQ(text.substr(0, 5), "kept\n");
    std::size_t reports = 0;
    for (std::size_t at = text.find("[Result]"); at != std::string::npos; at = text.find("[Result]", at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << text;
    EXPECT_EQ(shell(std::string(QUORVEL_CLI) + " --D 1 --output /dev/fd/9"), 1);
    EXPECT_NE(readFile(dir / "err").find("/dev/fd/9: no such open descriptor"), std::string::npos);
}

TEST_F(HostileOutput, LoopsAndReadOnlyFilesAreRefusedAndLeftAlone) {
    const std::string loop = (dir / "loop").string();
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const CliRun looped = runCli({"--D", "1", "--output", loop});
    EXPECT_EQ(looped.status, 1);
    EXPECT_NE(looped.err.find("Too many levels of symbolic links"), std::string::npos) << looped.err;
    struct stat st {};
    ASSERT_EQ(lstat(loop.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    const std::string locked = dir.write("locked.txt", "precious\n");
    chmod(locked.c_str(), 0444);
    const CliRun readOnly = runCli({"--D", "1", "--output", locked});
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_NE(readOnly.err.find("locked.txt: is read-only"), std::string::npos) << readOnly.err;
    EXPECT_EQ(readFile(locked), "precious\n");

    const std::string link = (dir / "to-locked").string();
    ASSERT_EQ(symlink(locked.c_str(), link.c_str()), 0);
    EXPECT_EQ(runCli({"--D", "1", "--output", link}).status, 1);
    EXPECT_EQ(readFile(locked), "precious\n");
}

// An interrupted run leaves no temporary behind, and dies of the signal as it would have.
TEST_F(HostileOutput, InterruptsRemoveTheTemporary) {
    const std::string fifo = (dir / "in.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto temporaries = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().rfind(".quorvel-", 0) == 0 ? 1 : 0;
        return n;
    };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string out = (dir / "out.csv").string();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(QUORVEL_CLI, QUORVEL_CLI, "--batch", fifo.c_str(), "--output", out.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const int writer = open(fifo.c_str(), O_WRONLY); // the program has made its temporary by now
        ASSERT_GE(writer, 0);
        const std::string rows = header() + row("1000");
        ASSERT_EQ(write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
        for (int wait = 0; wait < 500 && temporaries() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(temporaries(), 1);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_EQ(temporaries(), 0) << signal;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace

namespace {

// What a new user reads first: the help fits a terminal, says where the examples are and where
// bugs go, and --version's output is checked like any other.
TEST(FirstMinutes, HelpFitsAndVersionIsChecked) {
    // Every command's help: within 80 columns, no parser artefacts, its output checked.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"--help"},
                                                    {"info", "--help"},
                                                    {"survey", "--help"},
                                                    {"check", "--help"},
                                                    {"swaths", "--help"}}) {
        const CliRun each = runCli(command);
        EXPECT_EQ(each.status, 0) << command[0];
        std::size_t start = 0, longest = 0;
        for (std::size_t end; (end = each.out.find('\n', start)) != std::string::npos; start = end + 1)
            longest = std::max(longest, end - start);
        EXPECT_LE(longest, 80u) << each.out;
        for (const char* artefact : {":POSITIVE", ":{", "TEXT:"})
            EXPECT_EQ(each.out.find(artefact), std::string::npos) << artefact;
        EXPECT_EQ(runCli(command, "", "/dev/full").status, 1) << command[0];
    }
    const CliRun help = runCli({"--help"});
    for (const char* subcommand : {"\n  info ", "\n  survey ", "\n  check ", "\n  swaths "})
        EXPECT_NE(help.out.find(subcommand), std::string::npos) << subcommand;
    EXPECT_NE(help.out.find("Report bugs at "), std::string::npos);
    const std::size_t examples = help.out.find("flight profiles:\n  ");
    ASSERT_NE(examples, std::string::npos);
    const std::size_t from = examples + std::string("flight profiles:\n  ").size();
    const std::string folder = help.out.substr(from, help.out.find('\n', from) - from);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "airborne-1000m.json")) << folder;

    const CliRun full = runCli({"--version"}, "", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "quorvel-cli: standard output: write failed (No space left on device)\n");
}

TEST(FirstMinutes, MonteCarloFiguresOfEachIntervalInJsonAndCsv) {
    const std::vector<std::string> set = {"--D", "1000", "--sigma-A", "0.01", "--monte-carlo", "1000", "--seed", "4"};
    auto json = set, csv = set;
    json.insert(json.end(), {"--format", "json"});
    csv.insert(csv.end(), {"--format", "csv"});
    const CliRun j = runCli(json), c = runCli(csv);
    for (const char* member : {"\"difference\":", "\"tolerance\":", "\"sampling_spread\":"})
        EXPECT_NE(j.out.find(member), std::string::npos) << member << j.out;
    EXPECT_NE(c.out.find(",mc_x_difference,mc_x_tolerance,mc_x_spread,"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find(",mc_ce95_spread\n"), std::string::npos) << c.out;
}

} // namespace
