// SPDX-License-Identifier: MIT
// Fuzzes the set-document and sensor-document readers with documents up to its size limit (the other input fuzzer
// keeps to a few kilobytes): deep nesting, many keys and long numbers must each end in an
// InputError or a set, in time and memory that grow no faster than the document.
#include "Evaluation.h"
#include "Fields.h"
#include "SensorDocument.h"
#include "SetDocument.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const analysis::SetDocument document = analysis::readSetDocument(text, "fuzz");
        (void)analysis::evaluate(document.set, {true, true, document.correlations, std::nullopt});
    } catch (const analysis::InputError&) {
    } catch (const analysis::CorrelationError&) {
    }
    (void)analysis::looksLikeSensorDocument(text);
    try {
        // A sensor file the planner opens must make a profile that saves and reads back.
        const analysis::SetDocument profile =
            analysis::profileFromSensor(analysis::readSensorDocument(text, "fuzz"), "fuzz");
        (void)analysis::readSetDocument(analysis::writeSetDocument(profile), "fuzz profile");
    } catch (const analysis::InputError&) {
    }
    return 0;
}
