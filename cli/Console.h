// SPDX-License-Identifier: MIT
// The standard streams of one run of quorvel-cli: the process's own, or those of a test that
// runs the command in-process.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct Console {
    int in = 0, out = 1;                              // descriptors for "-"
    std::function<void(std::string_view)> writeError; // standard error
    bool errorIsTerminal = false;                     // a person watches: progress lines are shown

    // The process's own streams.
    static Console process();

    void error(std::string_view text) const { writeError(text); }
};
