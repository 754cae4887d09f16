// SPDX-License-Identifier: MIT
// The flight lines of the current plan over an area (and a DEM) the user opened: laid out on a
// worker thread, since a large DEM takes seconds to read, and held while their inputs are the
// same. Like the plan, there are no lines while anything they come from is wrong or unfinished.
#pragma once

#include "FlightLinesFiles.h"
#include "PlanModel.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

class LinesModel : public QObject {
    Q_OBJECT
public:
    explicit LinesModel(const PlanModel& plan, QObject* parent = nullptr);
    ~LinesModel() override;
    LinesModel(const LinesModel&) = delete;
    LinesModel& operator=(const LinesModel&) = delete;

    void setArea(const QString& path);
    void setDem(const QString& path);           // empty: none
    void setHeading(std::optional<double> deg); // nullopt: the heading of least lines
    void setRunIn(double metres);

    const QString& area() const { return m_area; }
    const QString& dem() const { return m_dem; }
    std::optional<double> heading() const { return m_heading; }
    double runIn() const { return m_runIn; }

    // The lines of the inputs as they are; none while they are laid out or cannot be.
    const std::optional<survey::LinesReport>& lines() const { return m_lines; }
    // Why there are none: nothing opened, the plan not current, or what is wrong with a file.
    const QString& problem() const { return m_problem; }
    bool busy() const { return m_watcher.future().isRunning(); }
    // Until the lines of the current inputs are laid out (exports and tests).
    void finish();

signals:
    void changed();

private:
    using Outcome = std::variant<survey::LinesReport, QString>;
    const PlanModel& m_plan;
    QString m_area, m_dem;
    std::optional<double> m_heading;
    double m_runIn = 500;
    std::optional<survey::LinesReport> m_lines;
    QString m_problem;
    QFutureWatcher<Outcome> m_watcher;
    bool m_stale = false; // the inputs changed while a layout ran
    bool m_taken = true;  // the running layout's outcome is taken (none runs)

    void recompute();
    void taken();
};
