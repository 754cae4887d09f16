// SPDX-License-Identifier: MIT
#include "LinesCommand.h"

#include "CommandLine.h"
#include "Output.h"

CLI::App* describeLines(CLI::App& parent, LinesArguments& a) {
    survey::LinesOptions& o = a.options;
    CLI::App* app = parent.add_subcommand("lines", "flight lines over an area, for a flight plan");
    app->add_option("profile", o.profile, "quorvel-planner's profile (JSON), with its coverage")
        ->required()
        ->type_name("PROFILE");
    app->add_option("--area", o.area, "the area's polygon: GeoJSON, KML, GeoPackage, shapefile")
        ->required()
        ->type_name("FILE");
    app->add_option("-o,--output", o.output, "the lines: .kml .gpx .geojson .gpkg .shp or .csv")->type_name("FILE");
    app->add_option("--table", o.table, "the line table as CSV")->type_name("FILE");
    app->add_option("--dem", o.dem, "a DEM (GeoTIFF, projected): altitudes over its ground")->type_name("FILE");
    app->add_option("--height", a.height, "m above the ground (default: the profile's one)")->type_name("M");
    app->add_option("--heading", a.heading, "deg from grid north (default: fewest lines)")->type_name("DEG");
    app->add_option("--run-in", a.runIn, "m before and after the area (default 500)")->type_name("M");
    app->add_option("--lowest-altitude", a.lowest, "m: no line flown lower")->type_name("M");
    app->footer("Lines run parallel at the plan's spacing (its swath less the side overlap),\n"
                "centred on the area, each as long as the area lies within its swath, plus the\n"
                "run-in at both ends, flown back and forth. They are laid out in the DEM's CRS,\n"
                "else the area's where it is projected, else the UTM zone of its middle. With\n"
                "--dem, each line's altitude is its highest ground under the swath plus the\n"
                "height; a swath edge beyond the sensor's range over the lowest ground is\n"
                "flagged, as is ground steep enough for the incidence to pass the sensor's limit.\n"
                "The profile's mission gives the time with turns and ferry, the cost, and each\n"
                "line's distance from the GNSS base station against its limit.\n"
                "KML, GPX and GeoJSON hold longitude and latitude (WGS 84); GeoPackage and\n"
                "shapefile the lines' CRS. See the README.");
    return app;
}

int runLinesCommand(LinesArguments& a, const Console& console) {
    survey::LinesOptions& o = a.options;
    if (!a.height.empty())
        o.height = positiveNumber("--height", a.height, "metres");
    if (!a.heading.empty())
        o.heading = numberIn("--heading", a.heading, 0, 360, "degrees");
    if (!a.runIn.empty())
        o.runIn = numberIn("--run-in", a.runIn, 0, 100000, "metres");
    if (!a.lowest.empty())
        o.lowestAltitude = numberIn("--lowest-altitude", a.lowest, -1000, 20000, "metres");
    const survey::LinesReport report = survey::runLines(o);
    io::Output out("", io::Output::Signals::RemoveTemporary, console.out);
    out.write(report.text());
    out.commit();
    return report.lines.empty() ? 3 : 0;
}
