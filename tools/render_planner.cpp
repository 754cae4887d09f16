// SPDX-License-Identifier: MIT
// Renders the planner's window to PNGs without a display: render_planner OUT-PREFIX [PROFILE]
// Opens the survey-aircraft example (or PROFILE) and writes one picture per tab
// (PREFIX-swath.png, ...) and its PDF report (PREFIX-report.pdf), to look at.
#include "PlannerWindow.h"

#include <QApplication>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT-PREFIX\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    PlannerWindow window;
    QString error;
    const bool opened = argc > 2 ? window.openProfile(QString::fromLocal8Bit(argv[2]), error)
                                 : window.openExample(QStringLiteral(":/profiles/survey-aircraft.json"), error);
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    window.resize(1500, 950);
    window.show();
    const char* names[] = {"swath", "height", "budget", "montecarlo"};
    for (int tab = 0; tab < window.plots()->count(); ++tab) {
        window.plots()->setCurrentIndex(tab);
        QApplication::processEvents();
        const QString path = QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(argv[1]), names[tab]);
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString pdf = QStringLiteral("%1-report.pdf").arg(QString::fromLocal8Bit(argv[1]));
    if (!window.exportReportPdf(pdf, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
