// SPDX-License-Identifier: MIT
// From the key that completes an edit to the plot repainted on a real display: a flying height
// typed into the heights field and Enter pressed, timed until the swath charts have painted
// the new plan. Run under X (xvfb-run -a bench/planner_keystroke_bench); without a display
// it says so and skips. The 0.6 s pause that completes an edit without Enter is by design and
// not part of this figure.
#include "InputPanel.h"
#include "PlanCharts.h"
#include "PlannerWindow.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Notes when a widget paints.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void BM_EnterToRepaintedSwathChart(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    static int argc = 1;
    static char name[] = "planner_keystroke_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    PlannerWindow window;
    QString error;
    if (!window.openExample(QStringLiteral(":/profiles/survey-aircraft.json"), error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    window.resize(1366, 740);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never shown");
        return;
    }
    QLineEdit* heights = window.inputs()->heightsEdit();
    heights->setFocus();
    QWidget* chart = window.charts()->swathView(3)->viewport();
    PaintWatch watch;
    chart->installEventFilter(&watch);
    int turn = 0;
    for (auto _ : state) {
        // The text is set beforehand; only the completing key is timed.
        heights->setText(turn++ % 2 ? QStringLiteral("600, 1000, 1500, 2000")
                                    : QStringLiteral("600, 1000, 1500, 2100"));
        QApplication::processEvents();
        watch.painted = false;
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(heights, Qt::Key_Return);
        // A paint event is handled within the window's update; when the pass that held it
        // returns, the frame has been painted and handed to the display.
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents);
        const auto end = std::chrono::steady_clock::now();
        if (!watch.painted) {
            state.SkipWithError("the chart was not repainted within 5 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_EnterToRepaintedSwathChart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
