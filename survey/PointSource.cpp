// SPDX-License-Identifier: MIT
#include "PointSource.h"

#include "SurveyError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace survey {

namespace {

constexpr std::size_t kSpanBlock = 65536;

} // namespace

LasPointSource::LasPointSource(LasReader& las, std::uint64_t first, std::uint64_t count)
    : m_las(las), m_layout(las.layout()), m_first(first), m_count(count) {
    const LasHeader& h = las.header();
    if (!m_layout.hasGpsTime())
        throw SurveyError(las.name() + ", header: point format " + std::to_string(h.format) +
                          " has no GPS time, so no point can be matched to the trajectory");
    if (h.pointCount == 0)
        throw SurveyError(las.name() + ": no points");
    if (first >= h.pointCount || count > h.pointCount - first)
        throw SurveyError(las.name() + ": points " + std::to_string(first + 1) + " to " +
                          std::to_string(first + count) + " asked for, of " + std::to_string(h.pointCount));
}

TimeBase LasPointSource::timeBase() const {
    return m_las.header().adjustedStandardTime() ? TimeBase::AdjustedStandard : TimeBase::WeekSeconds;
}

std::size_t LasPointSource::read(PointBlock& block, std::size_t most) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(most, m_count - m_next));
    block.first = m_next;
    block.recordLength = m_las.header().recordLength;
    block.resize(n);
    block.fileScanAngle.resize(n);
    if (n == 0)
        return 0;
    m_las.readPointsAt(m_first + m_next, n, block.records);
    m_next += n;
    for (std::size_t i = 0; i < n; ++i) {
        const char* r = block.records.data() + i * block.recordLength;
        block.x[i] = m_layout.x(r);
        block.y[i] = m_layout.y(r);
        block.z[i] = m_layout.z(r);
        block.time[i] = m_layout.gpsTime(r);
        block.line[i] = m_layout.pointSourceId(r);
        block.fileScanAngle[i] = m_layout.scanAngle(r);
    }
    return n;
}

ArrayPointSource::ArrayPointSource(const PointArrays& points) : m_points(points) {
    if (points.count == 0)
        throw SurveyError(m_name + ": no points");
    for (std::size_t i = 0; i < points.count; ++i)
        if (!std::isfinite(points.time[i]) || !std::isfinite(points.xyz[3 * i]) ||
            !std::isfinite(points.xyz[3 * i + 1]) || !std::isfinite(points.xyz[3 * i + 2]))
            throw SurveyError(m_name + ": point " + std::to_string(i) +
                              " has a time or coordinate that is not a finite number");
}

std::size_t ArrayPointSource::read(PointBlock& block, std::size_t most) {
    const std::size_t n = std::min(most, m_points.count - m_next);
    block.first = m_next;
    block.resize(n);
    block.fileScanAngle.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = m_next + i;
        block.x[i] = m_points.xyz[3 * k];
        block.y[i] = m_points.xyz[3 * k + 1];
        block.z[i] = m_points.xyz[3 * k + 2];
        block.time[i] = m_points.time[k];
        block.line[i] = m_points.line ? m_points.line[k] : 0;
    }
    m_next += n;
    return n;
}

TimeSpan timeSpanOf(PointSource& source) {
    TimeSpan span{source.count(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    PointBlock block;
    while (const std::size_t n = source.read(block, kSpanBlock))
        for (std::size_t i = 0; i < n; ++i) {
            span.first = std::min(span.first, block.time[i]);
            span.last = std::max(span.last, block.time[i]);
        }
    return span;
}

} // namespace survey
