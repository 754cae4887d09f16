// Reading observation sets (options, JSON, CSV rows) and writing results (text, JSON, CSV).
#pragma once

#include "Analysis.h"
#include "ObservationSet.h"

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Bad input: the message names where (option, or file, line and column) and the text.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "Xo" and "sigma-Xo": the option names without dashes, and the CSV column names.
std::string ValueName(std::size_t index);
std::string SigmaName(std::size_t index);

// One named quantity into the set; `where` is put in front of any error.
void SetObservation(ObservationSet& set, std::string_view name, std::string_view text, const std::string& where);

// An observation set from the JSON schema: {"observations": {"Xo": {"value": .., "sigma": ..}, ..}}.
ObservationSet ReadJsonSet(const std::string& text, const std::string& source);

// Streams the rows of a CSV file of observation sets, one set per data row.
class CsvReader {
public:
    CsvReader(std::istream& in, std::string source);
    // The next set, or nothing at the end; throws InputError naming line and column.
    std::optional<ObservationSet> next();
    long line() const { return m_line; }

private:
    std::istream& m_in;
    std::string m_source;
    std::string m_text;
    long m_line = 0;
    std::vector<int> m_columnTarget; // per column: value index, 100 + sigma index
};

struct Options {
    bool budget = false, accuracy = false;
};

// Everything of one set that an output needs.
struct Result {
    Matrix covariance;
    std::optional<ErrorBudget> budget;
    std::optional<AccuracyMeasures> accuracy;
};

Result Evaluate(const ObservationSet& set, Options options);

std::string TextOutput(const Result& result, bool crlf);
std::string JsonOutput(const Result& result, bool pretty);
std::string CsvHeader(Options options);
void AppendCsvRow(std::string& out, long row, const Result& result);
