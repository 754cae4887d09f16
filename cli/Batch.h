// SPDX-License-Identifier: MIT
// Many sets from CSV, one result per data row, in input order. Streamed in blocks: memory
// stays flat whatever the input's length. With more than one job, blocks are read, worked
// on and written by separate threads.
#pragma once

#include "Format.h"
#include "InputFile.h"
#include "Output.h"

enum class BatchFormat { Csv, JsonLines };

struct BatchOptions {
    BatchFormat format = BatchFormat::Csv;
    OutputOptions output;
    // For every row; a Monte Carlo run gets its own seed from the row number, and one thread.
    analysis::EvaluationOptions evaluation;
    unsigned jobs = 1;
};

// Rows before a bad one have been written when the error is thrown (an InputError naming
// line and column); with an output file, Output discards them. Returns the number of rows
// whose results are not finite.
std::uint64_t runBatch(io::ByteSource& in, io::Output& out, const BatchOptions& options);
