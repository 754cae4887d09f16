# SPDX-License-Identifier: MIT
"""Per-point uncertainty on a dask.distributed cluster: a survey of many LAS tiles
(survey_tiles), or one LAS file too large for one machine's time (survey_file).

Each tile, or each range of a large file's points, is one task: the worker that runs it reads the tile, the trajectory and the sensor
file itself (paths, not points, travel from the client, so every worker must see the same
files, as on a shared file system), computes it exactly as quorvel.survey() does, and writes
the tile's output beside the others. The client gathers only each tile's summary state and
merges them, in tile order, into the summary of the whole survey.

    from dask.distributed import Client
    from quorvel.dask import survey_tiles
    with Client("tcp://scheduler:8786") as client:
        result = survey_tiles(client, tiles, "sbet.out", "sensor.json", "out/")
"""

import os

from . import _quorvel, _survey, merge_surveys, survey


def _survey_tile(tile, output, options):
    # Runs on a worker. The state is small (counts and fixed-size histograms), whatever the tile.
    result = survey(tile, output=output, **options)
    return {"tile": tile, "output": output, "status": result["status"], "state": result["state"],
            "points": result["summary"]["points"]}


def output_for(tile, output_dir, format="las"):
    """Where survey_tiles writes a tile's result: output_dir/<tile's name>.quorvel.<format>."""
    stem = os.path.splitext(os.path.basename(os.fspath(tile)))[0]
    return os.path.join(os.fspath(output_dir), stem + ".quorvel." + format)


def survey_tiles(client, tiles, trajectory, sensor, output_dir, *, summary=None, threads_per_task=1, **options):
    """Computes every tile on the client's cluster; returns the merged result.

    tiles: LAS files of one survey, flown along one trajectory. Each is written to
    output_for(tile, output_dir, format), byte for byte what quorvel.survey() writes for it on
    one machine. options: those of quorvel.survey() (trajectory_accuracy, crs, format,
    gps_week, ...). summary: a JSON file for the merged summary.

    Returns a dict: "status" (0 when every point of every tile was computed, else 3),
    "summary" and "text" (merged over all tiles, as quorvel.survey() gives them for one file)
    and "tiles" (each tile's path, output, status and point counts, in the order given).
    A tile that cannot be computed raises its error here; the other tiles' outputs stay.
    """
    tiles = [os.path.abspath(os.fspath(t)) for t in tiles]
    if not tiles:
        raise ValueError("tiles: give at least one LAS file")
    fmt = options.get("format", "las")
    outputs = [os.path.abspath(output_for(t, output_dir, fmt)) for t in tiles]
    seen = {}
    for tile, out in zip(tiles, outputs):
        if out in seen:
            raise ValueError(f"tiles: {seen[out]} and {tile} would both be written to {out}; give tiles distinct names")
        seen[out] = tile
    if not os.path.isdir(output_dir):
        raise OSError(f"{output_dir}: not a directory")
    task_options = dict(options, trajectory=os.path.abspath(os.fspath(trajectory)),
                        sensor=os.path.abspath(os.fspath(sensor)), threads=threads_per_task)
    for key in ("trajectory_accuracy",):
        if task_options.get(key):
            task_options[key] = os.path.abspath(os.fspath(task_options[key]))
    futures = client.map(_survey_tile, tiles, outputs, options=task_options, pure=False)
    parts = client.gather(futures)
    merged = merge_surveys([p["state"] for p in parts])
    if summary is not None:
        _write_whole(summary, _json_text(merged["summary"]))
    return {"status": merged["status"], "summary": merged["summary"], "text": merged["text"],
            "tiles": [{k: p[k] for k in ("tile", "output", "status", "points")} for p in parts]}


def _time_span(points):
    return _quorvel.survey_time_span(points)


def _survey_part(points, output, first, count, span, options):
    # Runs on a worker: its own range of the points, read from the file itself.
    result = _survey(points, output=output, part=(first, count, span[1], span[2]), **options)
    return {"status": result["status"], "state": result["state"]}


def _assemble(points, output, parts, fmt):
    # Runs on a worker: the parts into one file, in order; the parts go whatever happens.
    try:
        _quorvel.assemble_survey(points, output, parts, fmt)
    finally:
        for part in parts:
            if os.path.exists(part):
                os.unlink(part)


def survey_file(client, points, trajectory, sensor, output, *, points_per_task=2_000_000, summary=None,
                threads_per_task=1, **options):
    """Computes one large LAS file on the client's cluster, in ranges of points_per_task points.

    A first task reads the points' time span (so that every range matches the time bases as
    a run over the whole file does); each range is then a task that reads its own points and
    writes its records to a part file beside output; a last task joins the parts, in order, into
    output, byte for byte what quorvel.survey() writes for the whole file, and removes them.
    options and summary as for survey_tiles. Returns a dict: "status", "summary", "text" (merged
    from the ranges) and "tasks" (the number of ranges).
    """
    points = os.path.abspath(os.fspath(points))
    output = os.path.abspath(os.fspath(output))
    if points_per_task < 1:
        raise ValueError(f"points_per_task: must be 1 or more, not {points_per_task}")
    if not os.path.isdir(os.path.dirname(output)):
        raise OSError(f"{os.path.dirname(output)}: not a directory")
    fmt = options.get("format", "las")
    task_options = dict(options, trajectory=os.path.abspath(os.fspath(trajectory)),
                        sensor=os.path.abspath(os.fspath(sensor)), threads=threads_per_task)
    if task_options.get("trajectory_accuracy"):
        task_options["trajectory_accuracy"] = os.path.abspath(os.fspath(task_options["trajectory_accuracy"]))
    span = client.submit(_time_span, points, pure=False).result()
    total = span[0]
    ranges = [(first, min(points_per_task, total - first)) for first in range(0, total, points_per_task)]
    folder, name = os.path.split(output)
    parts = [os.path.join(folder, f".{name}.part{i:06d}") for i in range(len(ranges))]
    futures = [client.submit(_survey_part, points, part, first, count, span, task_options, pure=False)
               for part, (first, count) in zip(parts, ranges)]
    try:
        results = client.gather(futures)
    except BaseException:
        client.gather(client.map(_remove, parts, pure=False), errors="skip")
        raise
    client.submit(_assemble, points, output, parts, fmt, pure=False).result()
    merged = merge_surveys([r["state"] for r in results])
    if summary is not None:
        _write_whole(summary, _json_text(merged["summary"]))
    return {"status": merged["status"], "summary": merged["summary"], "text": merged["text"], "tasks": len(ranges)}


def _remove(path):
    if os.path.exists(path):
        os.unlink(path)


def _json_text(document):
    import json

    return json.dumps(document, indent=2) + "\n"


def _write_whole(path, text):
    # Whole or not at all, as every output of Quorvel.
    path = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(path))
    import tempfile

    fd, temporary = tempfile.mkstemp(prefix=".quorvel-", dir=folder)
    try:
        with os.fdopen(fd, "w") as f:
            f.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
