// SPDX-License-Identifier: MIT
// quorvel-planner: the accuracy of a whole flight, planned against targets.
#include "LinesModel.h"
#include "PlannerWindow.h"
#include "QuorvelVersion.h"
#include "ToolkitStart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The command line, for the window program and for --help and --version alike.
void describe(QCommandLineParser& parser) {
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-planner")); // also the window class
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(quorvel_version::kText.data(), static_cast<qsizetype>(quorvel_version::kText.size())));
    parser.setApplicationDescription(
        QStringLiteral("Plans an airborne laser scanning flight: the accuracy of every point of\n"
                       "the swath at each flying height, against targets, with the sensor that\n"
                       "limits it.\n\nReport bugs at " QUORVEL_BUG_REPORT "."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("area"),
                      QStringLiteral("an area (polygon: GeoJSON, KML, GeoPackage,\nshapefile) for the flight lines"),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("dem"), QStringLiteral("a DEM (GeoTIFF) the lines fly over"), QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("profile"), QStringLiteral("a profile (JSON) to open"),
                                 QStringLiteral("[profile]"));
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v") {
            // Text only: no window, so no display and no toolkit warnings about one. The usage
            // line names the program, not the path it was started by, so it reads the same anywhere.
            std::vector<char*> args(argv, argv + argc);
            std::string name = "quorvel-planner";
            args[0] = name.data();
            int count = argc;
            QCoreApplication core(count, args.data());
            QCommandLineParser parser;
            describe(parser);
            parser.process(core); // prints and exits
            return 0;
        }
    }
    std::optional<ToolkitStart> start(std::in_place, "quorvel-planner");
    QApplication app(argc, argv);
    start.reset();
    QApplication::setDesktopFileName(QStringLiteral("quorvel-planner"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel-planner.svg")));

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);

    PlannerWindow window;
    QString error;
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        if (!window.openProfile(files.first(), error)) {
            std::fprintf(stderr, "quorvel-planner: %s\n", qPrintable(error));
            return 1;
        }
    } else if (!window.openExample(QStringLiteral(":/profiles/survey-aircraft.json"), error)) {
        std::fprintf(stderr, "quorvel-planner: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(QStringLiteral("area")))
        window.linesModel()->setArea(parser.value(QStringLiteral("area")));
    if (parser.isSet(QStringLiteral("dem")))
        window.linesModel()->setDem(parser.value(QStringLiteral("dem")));
    window.show();
    return QApplication::exec();
}
