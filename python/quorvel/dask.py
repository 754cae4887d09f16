# SPDX-License-Identifier: MIT
"""Per-point uncertainty for a survey of many LAS tiles on a dask.distributed cluster.

Each tile is one task: the worker that runs it reads the tile, the trajectory and the sensor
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

from . import merge_surveys, survey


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
