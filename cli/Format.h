// SPDX-License-Identifier: MIT
// The three output formats of quorvel-cli. In JSON and CSV every number is written in the
// shortest text that reads back to the same value (single-precision covariances as floats,
// everything else as doubles); JSON has null where a number is not finite.
#pragma once

#include "Evaluation.h"

#include <string>
#include <string_view>
#include <vector>

struct OutputOptions {
    bool budget = false, accuracy = false, monteCarlo = false;
    std::vector<analysis::Correlation> correlations; // each has its budget columns in CSV
};

// The dialog's report (CR LF or LF line ends), then the budget and accuracy sections.
std::string textReport(const analysis::Evaluation& result, bool crlf);

// One set as a JSON document (indented), with the input's description when it has one.
std::string jsonDocument(const analysis::Evaluation& result, const std::string& description);

// A batch row as one line of JSON: {"row": 1, "input": {"id": "17"}, "covariance": ...}.
void appendJsonLine(std::string& out, long row, const std::vector<std::string>& inputNames,
                    const std::vector<std::string_view>& inputTexts, const analysis::Evaluation& result);

// CSV: the header (after "row" and the passed-through columns, as written) and one row.
std::string csvHeader(std::string_view passthroughHeader, OutputOptions options);
// Throws InputError when a pass-through column has the name of a result column.
void checkPassthroughNames(const std::vector<std::string>& names, OutputOptions options, const std::string& source);
void appendCsvRow(std::string& out, long row, const std::vector<std::string_view>& passthrough,
                  const analysis::Evaluation& result, OutputOptions options);
