// SPDX-License-Identifier: MIT
// Fuzzes the survey state that runs over parts of a survey send to be merged (Python's
// merge_surveys takes any bytes): whatever the bytes, a SurveyError or totals that merge,
// summarise and travel again unchanged.
#include "SurveyError.h"
#include "SurveyRun.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        SurveyTotals t = SurveyTotalsFromState(std::string_view(reinterpret_cast<const char*>(data), size));
        const std::string again = SurveyTotalsState(t);
        if (SurveyTotalsState(SurveyTotalsFromState(again)) != again)
            __builtin_trap();
        MergeSurveyTotals(t, SurveyTotalsFromState(again));
        (void)SurveySummaryJson(t);
        (void)SurveySummaryText(t);
    } catch (const survey::SurveyError&) {
    }
    return 0;
}
