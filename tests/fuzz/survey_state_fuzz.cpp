// SPDX-License-Identifier: MIT
// Fuzzes the survey state that runs over parts of a survey send to be merged (Python's
// merge_surveys takes any bytes): whatever the bytes, a SurveyError or totals that merge,
// summarise and travel again unchanged.
#include "Summary.h"
#include "SurveyError.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        survey::Summary t = survey::Summary::fromState(std::string_view(reinterpret_cast<const char*>(data), size));
        const std::string again = t.state();
        if (survey::Summary::fromState(again).state() != again)
            __builtin_trap();
        t.merge(survey::Summary::fromState(again));
        (void)t.json();
        (void)t.text();
    } catch (const survey::SurveyError&) {
    }
    return 0;
}
