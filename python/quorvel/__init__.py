# SPDX-License-Identifier: MIT
"""How precisely an airborne laser scanner places a point on the ground.

Each function takes numpy arrays and returns numpy arrays, row for row what quorvel-cli
computes for the same input, on the engine's own threads (``threads=0``: all cores) and
without holding the GIL.

An observation set is fifteen values in the order and units of quorvel-cli's CSV columns,
``OBSERVATIONS``: GNSS position Xo Yo Zo (m), INS attitude Oo Po Ko (deg), scanner angles A B
(deg), range D (m), lever arm OX OY OZ (m), boresight OO OP OK (deg); their standard deviations
likewise. Arrays may be float32 or float64, C- or Fortran-ordered or strided; each value is
rounded once to single precision, as the dialog stores what is typed. A value that is not
finite, or out of single precision's range, and a negative standard deviation raise
ValueError naming the row and column; so do shapes other than those documented.

Errors raise ValueError with quorvel-cli's message, or OSError where a file cannot be read
or written.
"""

import os as _os

from . import _quorvel

__all__ = ["OBSERVATIONS", "propagate", "accuracy", "budget", "monte_carlo", "sweep", "survey", "survey_points",
           "merge_surveys"]

OBSERVATIONS = ("Xo", "Yo", "Zo", "Oo", "Po", "Ko", "A", "B", "D", "OX", "OY", "OZ", "OO", "OP", "OK")


def propagate(values, sigmas, correlations=None, *, threads=0):
    """The covariance of each ground point, C = J Sigma J^T.

    values: (n, 15); sigmas: (n, 15) or (15,) for all rows. correlations: None, or texts as
    quorvel-cli's --correlation takes them, such as ["Oo,Po=0.3"], for every row.

    Returns (n, 3, 3): without correlations float32, bit for bit the dialog's single-precision
    result; with them float64, from J and the full Sigma in double.
    """
    return _quorvel.propagate(values, sigmas, correlations, threads)


def accuracy(cov, *, threads=0):
    """Accuracy measures of each covariance (n, 3, 3), Z vertical, in metres.

    Returns a dict of (n,) float64 arrays: le68, le90, le95 (vertical), ce50, ce90, ce95
    (horizontal, exact for elliptical errors), se50, se90, se95 (spherical), rmse_h, and the
    one-sigma horizontal ellipse ellipse_major, ellipse_minor, ellipse_azimuth (degrees from +X
    towards +Y). A covariance that is not positive semi-definite gives NaN in its row.
    """
    return _quorvel.accuracy(cov, threads)


def budget(values, sigmas, correlations=None, *, threads=0):
    """Which sensor limits each point: the variance each sensor group adds.

    Returns a dict: "groups" (the six sensor names), "components" ("x", "y", "z",
    "horizontal"), "total" (n, 4) in m^2, "variance" (n, 6, 4) in m^2 and "share" (n, 6, 4)
    in percent of the total, groups in the order of "groups"; and "observation" (n, 15, 4),
    each observation's own term J^2 sigma^2 in m^2, in the order of OBSERVATIONS (quorvel-cli's
    var_x_Xo ... columns). With correlations the terms of correlated pairs are in the total
    but not in any observation's.
    """
    return _quorvel.budget(values, sigmas, correlations, threads)


def monte_carlo(values, sigmas, samples, seed=1, correlations=None, *, threads=0):
    """A Monte Carlo check (JCGM 101) of each row's first-order answer.

    Row r uses the seed quorvel-cli's batch gives its row r + 1 (it counts from 1) with --seed seed, so the figures
    equal the CLI's. samples: 1 to 10^8 per row, or 0 for the adaptive procedure (--monte-carlo auto). Returns a dict of (n,) arrays: samples and
    seed (uint64), ce95, le95, se95, first_order_le95, first_order_se95, tolerance,
    largest_difference, uncertainty, valid and conclusive (bool); (n, 3) arrays mean_offset
    and sigma; and (n, 4) arrays comparison_difference, comparison_tolerance and
    comparison_spread for X, Y, Z and CE95 (the CLI's mc_x_difference ... columns).
    """
    return _quorvel.monte_carlo(values, sigmas, int(samples), int(seed), correlations, threads)


def sweep(values, sigmas, axes, *, threads=0):
    """Every combination of the axes' values around one set, the first axis slowest.

    values and sigmas: (15,) or (1, 15). axes: a dict (or pairs) from a parameter, "D" (a
    value), "sigma-D" (a standard deviation) or "H" (a flying height above flat terrain, the
    range following from it), to its values. Returns a dict: "axes" (the names), "swept"
    (N, k) each point's values as used, and "cov" (N, 3, 3) float32.
    """
    import numpy as np

    pairs = list(axes.items()) if hasattr(axes, "items") else list(axes)
    pairs = [(str(name), [float(v) for v in np.asarray(vals, dtype=float).ravel()]) for name, vals in pairs]
    v = np.asarray(values)
    s = np.asarray(sigmas)
    return _quorvel.sweep(v.reshape(1, -1) if v.ndim == 1 else v, s, pairs, threads)


def survey(points, trajectory, sensor, output, *, trajectory_accuracy=None, crs=None, trajectory_crs=None,
           summary=None, format="las", gps_week=None, radians=False, gap=0.0, threads=0, footprint=True,
           heading="true"):
    """Per-point uncertainty of a LAS file, as ``quorvel-cli survey`` computes it.

    Writes output (LAS 1.4 with the added dimensions, or CSV with format="csv"), whole or not
    at all, and summary (JSON) when given. Returns a dict: "status" (0 when every point was
    computed, 3 when some could not be), "summary" (the summary as a dict), "text" (the
    summary as quorvel-cli prints it) and "state" (bytes that merge_surveys takes).
    """
    return _survey(points, trajectory, sensor, output, trajectory_accuracy=trajectory_accuracy, crs=crs,
                   trajectory_crs=trajectory_crs, summary=summary, format=format, gps_week=gps_week, radians=radians,
                   gap=gap, threads=threads, footprint=footprint, heading=heading)


def _survey(points, trajectory, sensor, output, *, trajectory_accuracy=None, crs=None, trajectory_crs=None,
            summary=None, format="las", gps_week=None, radians=False, gap=0.0, threads=0, part=None, footprint=True,
            heading="true"):
    # part: (first, count, first time, last time) for quorvel.dask's runs over a file's parts.
    def path(p):
        return "" if p is None else _os.fspath(p)

    return _quorvel.survey_file(path(points), path(trajectory), path(sensor), path(output),
                                path(trajectory_accuracy), path(crs), path(trajectory_crs), path(summary), format,
                                gps_week, bool(radians), float(gap), threads, part, bool(footprint), str(heading))


def survey_points(xyz, gps_time, trajectory, sensor, *, crs, adjusted_time=False, point_source_id=None,
                  trajectory_accuracy=None, trajectory_crs=None, gps_week=None, radians=False, gap=0.0, threads=0,
                  footprint=True, heading="true"):
    """Per-point uncertainty of points held in arrays, as survey() computes it for a LAS file.

    xyz: (n, 3) east, north, height in crs (a projected CRS, such as "EPSG:32611");
    gps_time: (n,) GPS seconds of the week, or adjusted standard GPS time with
    adjusted_time=True (LAS global encoding bit 0); point_source_id: (n,) flight lines for the
    summary, or None. The trajectory and the sensor are files, as for survey().

    Returns a dict: one (n,) float64 array per figure (cov_xx, cov_xy, cov_xz, cov_yy,
    cov_yz, cov_zz, sigma_x, sigma_y, sigma_z, thu95, tvu95, range, scan_angle; NaN where a
    point could not be computed), "status" (n,) uint8 indexing "status_names" ("computed",
    "before the trajectory", ...), and "summary", "text", "state" and "status_code" as
    survey() gives them.
    """
    def path(p):
        return "" if p is None else _os.fspath(p)

    return _quorvel.survey_points(xyz, gps_time, path(trajectory), path(sensor), str(crs), bool(adjusted_time),
                                  point_source_id, path(trajectory_accuracy), "" if trajectory_crs is None else
                                  str(trajectory_crs), gps_week, bool(radians), float(gap), threads, bool(footprint),
                                  str(heading))


def merge_surveys(states):
    """The summary of a whole survey from the "state" of each of its parts' survey() results.

    Returns a dict with "status", "summary" and "text", as survey() gives for one file.
    """
    states = list(states)
    if not states:
        raise ValueError("states: give the state of at least one part")
    return _quorvel.merge_surveys([bytes(s) for s in states])
