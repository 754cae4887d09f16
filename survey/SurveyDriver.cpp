// SPDX-License-Identifier: MIT
#include "SurveyDriver.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <memory>

namespace survey {

namespace {

// Runs a source's points through a survey model in blocks of at most kBlock and hands each
// finished block to the sinks in source order. Each thread keeps one Worker for the whole run,
// fills only its own index range of the shared figure block and counts in its own Summary, so the
// loop needs no lock. After the last block the sinks are finished, the workers' findings merged
// and the model's statements added; a progress callback that returns false ends the run with
// Stopped before that.
constexpr std::size_t kBlock = 65536;

// One thread's share of a run: its own PROJ objects (they are not to be shared) and what it
// found, merged in thread order so that the result is the same for any number of threads.
struct Worker {
    CoordinateTransform grid;
    PointSolver solver;
    Summary found;
    explicit Worker(const std::string& crs) : grid(CoordinateTransform::fromGeodeticOf(crs)), solver(grid) {}

    void solve(const SurveyModel& model, const PointBlock& p, FigureBlock& f, std::size_t from, std::size_t to) {
        const bool fileAngle = !p.fileScanAngle.empty();
        for (std::size_t i = from; i < to; ++i) {
            PointDiagnostics& d = f.diagnostics[i];
            // The figure block is reused from one block of points to the next, and runPoints()
            // sums angleDifference over it for computed and uncomputed points alike. Without this
            // reset a point that fails would add an earlier point's difference.
            d = {};
            f.status[i] = model.solve(solver, p.time[i], {p.x[i], p.y[i], p.z[i]}, f.figures[i], d);
            if (fileAngle && f.status[i] == PointStatus::Computed)
                d.angleDifference = at(f.figures[i], Figure::ScanAngle) - p.fileScanAngle[i];
            found.add(f.status[i], f.figures[i], d, p.line[i], fileAngle);
        }
    }
};

} // namespace

Summary runPoints(const SurveyModel& model, PointSource& source, const std::vector<PointSink*>& sinks, unsigned jobs,
                  const Progress& progress) {
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned w = 0; w < jobs; ++w)
        workers.push_back(std::make_unique<Worker>(model.crs()));
    PointBlock points;
    FigureBlock figures;
    double sumAngleDifference = 0;
    std::uint64_t done = 0;
    const std::uint64_t count = source.count();
    while (const std::size_t n = source.read(points, kBlock)) {
        figures.resize(n);
        // Rounded up so that the shares cover the block: 10 points on 4 threads give 3, hence 0-3,
        // 3-6, 6-9 and 9-10. The division needs at least one job.
        const std::size_t share = (n + jobs - 1) / jobs;
        analysis::runOnThreads(jobs, [&](unsigned w) {
            workers[w]->solve(model, points, figures, std::min(n, w * share), std::min(n, (w + 1) * share));
        });
        if (!points.fileScanAngle.empty())
            for (std::size_t i = 0; i < n; ++i) // in point order, whatever the threads
                sumAngleDifference += figures.diagnostics[i].angleDifference;
        for (PointSink* sink : sinks)
            sink->write(points, figures);
        done += n;
        if (progress && !progress(static_cast<double>(done) / static_cast<double>(count),
                                  std::to_string(done) + " of " + std::to_string(count) + " points"))
            throw Stopped();
    }
    for (PointSink* sink : sinks)
        sink->finish();
    Summary summary;
    for (const auto& w : workers)
        summary.merge(w->found);
    summary.read = count;
    summary.sumAngleDifference = sumAngleDifference;
    model.describe(summary);
    return summary;
}

} // namespace survey
