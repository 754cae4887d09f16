// SPDX-License-Identifier: MIT
// Fuzzes the trajectory readers (SBET, its smrmsg accuracy file and ASCII) and what uses them:
// whatever the bytes, a SurveyError or a trajectory whose times increase, summarised and
// interpolated anywhere; and a binary file read through a time window (found by halving) gives
// the epochs the whole file holds there.
#include "FileError.h"
#include "Interpolation.h"
#include "SurveyError.h"
#include "Trajectory.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The windowed readers take a path: the input goes to one file of this process, rewritten, and
// removed when the process ends.
struct ScratchPath {
    std::string path = "/tmp/quorvel-trajectory-fuzz-" + std::to_string(getpid());
    ScratchPath() = default;
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    ScratchPath(ScratchPath&&) = delete;
    ScratchPath& operator=(ScratchPath&&) = delete;
    ~ScratchPath() { std::remove(path.c_str()); }
};

std::string scratchFile(const std::string& bytes) {
    static const ScratchPath scratch;
    const std::string& path = scratch.path;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A window from the input itself: around its first time, so that it often holds epochs.
std::optional<survey::TimeWindow> windowOf(const std::string& bytes) {
    if (bytes.size() < 8)
        return std::nullopt;
    double t0 = 0;
    std::memcpy(&t0, bytes.data(), 8);
    if (!std::isfinite(t0) || std::fabs(t0) > 1e12)
        return std::nullopt;
    const double span = static_cast<unsigned char>(bytes.back()) * 0.01;
    return survey::TimeWindow{t0 + span, t0 + 2 * span};
}

void checkTrajectory(const survey::Trajectory& t) {
    for (std::size_t i = 1; i < t.epochs.size(); ++i)
        if (!(t.epochs[i].time > t.epochs[i - 1].time))
            __builtin_trap();
    const survey::TrajectorySummary s = survey::summarise(t);
    const survey::TrajectoryInterpolator at(t, s.gapTolerance);
    survey::TrajectoryInterpolator::Cursor cursor;
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (double f : {-0.5, 0.0, 0.25, 0.5, 1.0, 1.5, 0.3, 0.2501}) {
        const survey::Pose p = at.at(s.first + f * (s.last - s.first));
        if (p.status == survey::Pose::Status::Inside && std::isfinite(p.heading) && std::fabs(p.heading) > 3.2)
            __builtin_trap(); // interpolated headings stay within (-pi, pi]
        // A thread's cursor, wherever it was, finds the same pose.
        const survey::Pose q = at.at(s.first + f * (s.last - s.first), cursor);
        if (q.status != p.status || !same(q.x, p.x) || !same(q.y, p.y) || !same(q.z, p.z) || !same(q.roll, p.roll) ||
            !same(q.pitch, p.pitch) || !same(q.heading, p.heading))
            __builtin_trap();
    }
}

void windowedReads(const std::string& bytes) {
    const std::string path = scratchFile(bytes);
    const auto window = windowOf(bytes);
    std::optional<survey::Trajectory> whole;
    try {
        whole = survey::parseSbet(bytes, "fuzz");
    } catch (const survey::SurveyError&) {
    }
    try {
        const survey::Trajectory part = survey::readSbet(path, window);
        checkTrajectory(part);
        if (whole) { // the window's epochs are the whole file's, in a row
            std::size_t k = 0;
            while (k < whole->epochs.size() && !part.epochs.empty() &&
                   whole->epochs[k].time != part.epochs.front().time)
                ++k;
            for (std::size_t i = 0; i < part.epochs.size(); ++i)
                if (k + i >= whole->epochs.size() || whole->epochs[k + i].time != part.epochs[i].time)
                    __builtin_trap();
        }
    } catch (const survey::SurveyError&) {
    } catch (const io::FileError&) {
    }
    try {
        const auto accuracy = survey::readSbetAccuracy(path, window);
        for (std::size_t i = 1; i < accuracy.size(); ++i)
            if (!(accuracy[i].time > accuracy[i - 1].time))
                __builtin_trap();
    } catch (const survey::SurveyError&) {
    } catch (const io::FileError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int form = 0; form < 3; ++form) {
        try {
            checkTrajectory(form == 0 ? survey::parseSbet(bytes, "fuzz")
                                      : survey::parseAsciiTrajectory(bytes, "fuzz",
                                                                     form == 1 ? survey::AngleUnit::Degrees
                                                                               : survey::AngleUnit::Radians));
        } catch (const survey::SurveyError&) {
        } catch (const io::FileError&) {
        }
    }
    windowedReads(bytes);
    return 0;
}
