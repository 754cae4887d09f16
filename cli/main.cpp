// quorvel-cli: the dialog's calculation for scripts and batches, with an error budget and
// standard accuracy measures.
#include "Io.h"
#include "QuorvelVersion.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where results go: standard output, or a file that is replaced only when all went well.
class Output {
public:
    explicit Output(const std::string& path) : m_path(path) {
        if (path.empty() || path == "-")
            return;
        // Beside the target, so that the final rename stays on one file system.
        std::string temp = (std::filesystem::path(path).parent_path() / ".quorvel-cli-XXXXXX").string();
        const int fd = mkstemp(temp.data());
        if (fd >= 0) { // the finished file gets the usual permissions, not the temporary's 0600
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }
        if (fd < 0 || !(m_file = fdopen(fd, "wb")))
            throw InputError(path + ": cannot write here (" + std::strerror(errno) + ")");
        m_temp = temp;
    }
    ~Output() {
        if (m_file) {
            std::fclose(m_file);
            std::remove(m_temp.c_str()); // not committed: nothing of it stays
        }
    }
    void write(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), m_file ? m_file : stdout) != text.size())
            throw InputError((m_file ? m_path : std::string("standard output")) + ": write failed");
    }
    void commit() {
        if (!m_file) {
            std::fflush(stdout);
            return;
        }
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!ok || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            std::remove(m_temp.c_str());
            throw InputError(m_path + ": could not be written");
        }
    }

private:
    std::string m_path, m_temp;
    std::FILE* m_file = nullptr;
};

std::string readAll(const std::string& path) {
    if (path == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        return s.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InputError(path + ": cannot open (" + std::strerror(errno) + ")");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void runBatch(const std::string& path, const std::string& format, Options options, Output& out) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file)
            throw InputError(path + ": cannot open (" + std::strerror(errno) + ")");
    }
    CsvReader reader(path == "-" ? std::cin : file, path == "-" ? "standard input" : path);
    std::string buffer;
    if (format == "csv")
        buffer = CsvHeader(options);
    long row = 0;
    while (const auto set = reader.next()) {
        const Result result = Evaluate(*set, options);
        if (format == "csv")
            AppendCsvRow(buffer, ++row, result);
        else
            buffer += JsonOutput(result, false);
        if (buffer.size() > (1 << 16)) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Propagates the variances of the fifteen observations of one airborne laser return\n"
                 "to the ground point, as the Quorvel dialog does, for scripts and batches.",
                 "quorvel-cli"};
    app.footer("\nAngles are in degrees and lengths in metres unless a unit is given: deg, rad, mrad,\n"
               "arcsec for angles; m, cm, mm for lengths. Anything not given is 0.\n\n"
               "Example:\n"
               "  quorvel-cli --D 1000 --sigma-D 2cm --A 15 --sigma-A 20arcsec --sigma-Xo 5cm --budget\n"
               "  quorvel-cli --input examples/airborne-1000m.json --accuracy --format json\n"
               "  quorvel-cli --batch sets.csv --output results.csv\n\n"
               "Exit status: 0 done, 1 bad input or output, 2 bad command line.");
    std::array<std::string, OBSERVATION_COUNT> values, sigmas;
    std::vector<CLI::Option*> singleOptions;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        const bool angle = IsAngular(i);
        singleOptions.push_back(app.add_option("--" + ValueName(i), values[i], angle ? "angle (deg)" : "length (m)")
                                    ->group("Observation")
                                    ->type_name("VALUE"));
        singleOptions.push_back(app.add_option("--" + SigmaName(i), sigmas[i], "its standard deviation")
                                    ->group("Observation")
                                    ->type_name("SIGMA"));
    }
    std::string input, batch, outputPath, format;
    bool crlf = false, version = false;
    Options options;
    auto* inputOption = app.add_option("-i,--input", input, "observation set as JSON (- for standard input)")->type_name("FILE");
    auto* batchOption = app.add_option("-b,--batch", batch, "many sets as CSV, one per row (- for standard input)")->type_name("FILE");
    inputOption->excludes(batchOption);
    for (CLI::Option* o : singleOptions) {
        o->excludes(inputOption);
        o->excludes(batchOption);
    }
    app.add_option("-f,--format", format, "text (default for one set), json, or csv (default for --batch)")
        ->check(CLI::IsMember({"text", "json", "csv"}));
    app.add_option("-o,--output", outputPath, "write to FILE, whole or not at all, instead of standard output")->type_name("FILE");
    app.add_flag("--budget", options.budget, "each observation's share of the variance, by sensor");
    app.add_flag("--accuracy", options.accuracy, "LE, CE, error ellipse and SE at stated confidence levels");
    app.add_flag("--crlf", crlf, "end text lines with CR LF, as the dialog does");
    app.add_flag("--version", version, "print the version and exit");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (version) {
        std::printf("quorvel-cli %d.%d.%d.%d (%.*s, version %.*s)\n", quorvel_version::kProductVersion[0],
                    quorvel_version::kProductVersion[1], quorvel_version::kProductVersion[2],
                    quorvel_version::kProductVersion[3], static_cast<int>(quorvel_version::kProductName.size()),
                    quorvel_version::kProductName.data(), static_cast<int>(quorvel_version::kProductVersionText.size()),
                    quorvel_version::kProductVersionText.data());
        return 0;
    }

    try {
        Output out(outputPath);
        if (!batch.empty()) {
            if (format.empty())
                format = "csv";
            if (format == "text")
                throw InputError("--format text is for one set; a batch writes csv or json (one object per line)");
            if (options.budget && format == "csv")
                throw InputError("--budget is not available in csv; use --format json for a batch with budgets");
            runBatch(batch, format, options, out);
        } else {
            ObservationSet set;
            if (!input.empty()) {
                set = ReadJsonSet(readAll(input), input == "-" ? "standard input" : input);
            } else {
                for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
                    if (!values[i].empty())
                        SetObservation(set, ValueName(i), values[i], "option --" + ValueName(i));
                    if (!sigmas[i].empty())
                        SetObservation(set, SigmaName(i), sigmas[i], "option --" + SigmaName(i));
                }
            }
            const Result result = Evaluate(set, options);
            if (format == "csv") {
                std::string text = CsvHeader(options);
                AppendCsvRow(text, 1, result);
                out.write(text);
            } else {
                out.write(format == "json" ? JsonOutput(result, true) : TextOutput(result, crlf));
            }
        }
        out.commit();
        return 0;
    } catch (const InputError& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-cli: %s\n", e.what());
        return 1;
    }
}
