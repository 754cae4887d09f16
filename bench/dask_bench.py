#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Dask recipe on a synthetic survey: 10 tiles of 10^6 points (10^7 in all), on a local
cluster of 1 and 2 worker processes, beside one process computing the same tiles one after
another; the cost of a task itself, from many tiny tiles; and the memory of one task whose
trajectory is a 3-hour 200 Hz SBET (294 MB), beside one whose SBET holds only its points' time.
Ends with the estimate for 10^9 points on 10, 100 and 1000 cores that these figures give.

    PYTHONPATH=build/default/python python3 bench/dask_bench.py build/default/bench/make_survey [TILES [POINTS]]
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

from dask.distributed import Client, LocalCluster

import quorvel
from quorvel.dask import survey_tiles


def survey_folder(tool, points):
    folder = os.path.join(tempfile.gettempdir(), f"quorvel-dask-{points}")
    if not os.path.exists(os.path.join(folder, "points.las")):
        subprocess.run([tool, folder, str(points)], check=True)
    return folder


def tiles_of(folder, count, name):
    tiles = []
    for i in range(count):
        tile = os.path.join(folder, f"{name}{i:04d}.las")
        if not os.path.exists(tile):
            os.link(os.path.join(folder, "points.las"), tile)
        tiles.append(tile)
    return tiles


def timed_run(workers, tiles, folder, out):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, worker_dashboard_address="127.0.0.1:0") as cluster, \
            Client(cluster) as client:
        client.run(lambda: __import__("quorvel"))  # workers import the module before the clock starts
        start = time.perf_counter()
        result = survey_tiles(client, tiles, os.path.join(folder, "sbet.out"), os.path.join(folder, "sensor.json"),
                              out)
        return time.perf_counter() - start, result


def long_sbet(folder, hours=3, rate=200):
    """The folder's SBET inside a flight of `hours` at `rate` Hz: its first and last epochs
    repeated before and after it, at the same rate."""
    path = os.path.join(folder, f"sbet-{hours}h.out")
    if os.path.exists(path):
        return path
    with open(os.path.join(folder, "sbet.out"), "rb") as f:
        middle = f.read()
    size = 136  # 17 doubles an epoch, time first
    first, last = middle[:size], middle[-size:]
    t0, t1 = struct.unpack_from("<d", first)[0], struct.unpack_from("<d", last)[0]
    pad = (hours * 3600 * rate - len(middle) // size) // 2
    with open(path + ".part", "wb") as out:
        for k in range(pad, 0, -1):
            out.write(struct.pack("<d", t0 - k / rate) + first[8:])
        out.write(middle)
        for k in range(1, pad + 1):
            out.write(struct.pack("<d", t1 + k / rate) + last[8:])
    os.replace(path + ".part", path)
    return path


def task_memory(tile, sbet, sensor):
    """The peak memory of one task as a worker runs it: quorvel.survey() of one tile, alone."""
    code = ("import os, resource, sys, tempfile, quorvel\n"
            "with tempfile.TemporaryDirectory() as d:\n"
            "    quorvel.survey(sys.argv[1], sys.argv[2], sys.argv[3], os.path.join(d, 'o.las'), threads=1)\n"
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    done = subprocess.run([sys.executable, "-W", "ignore", "-c", code, tile, sbet, sensor], check=True,
                          capture_output=True, text=True)
    return int(done.stdout.split()[-1]) / 1024


def main(tool, tile_count=10, points=1_000_000):
    folder = survey_folder(tool, points)
    tiles = tiles_of(folder, tile_count, "tile")
    total = tile_count * points
    with tempfile.TemporaryDirectory() as out:
        start = time.perf_counter()
        quorvel.survey(tiles[0], os.path.join(folder, "sbet.out"), os.path.join(folder, "sensor.json"),
                       os.path.join(out, "one.las"), threads=1)
        one = time.perf_counter() - start
        per_point = one / points
        print(f"one process, one thread: a tile of {points} points in {one:.2f} s ({points / one / 1e3:.0f} k points/s)")
        seconds = {}
        for workers in (1, 2):
            seconds[workers], result = timed_run(workers, tiles, folder, out)
            assert result["summary"]["points"]["computed"] == total
            print(f"Dask, {workers} worker(s): {total} points in {seconds[workers]:.2f} s "
                  f"({total / seconds[workers] / 1e3:.0f} k points/s)")
        print(f"speed-up from the second worker: {seconds[1] / seconds[2]:.2f}x")

    tiny = survey_folder(tool, 1000)
    tiny_tiles = tiles_of(tiny, 200, "tiny")
    with tempfile.TemporaryDirectory() as out:
        start = time.perf_counter()
        for t in tiny_tiles[:20]:
            quorvel.survey(t, os.path.join(tiny, "sbet.out"), os.path.join(tiny, "sensor.json"),
                           os.path.join(out, "t.las"), threads=1)
        tiny_alone = (time.perf_counter() - start) / 20
        t2, _ = timed_run(2, tiny_tiles, tiny, out)
    overhead = t2 * 2 / len(tiny_tiles) - tiny_alone
    print(f"a task of 1000 points: {tiny_alone * 1e3:.1f} ms alone; 200 of them on 2 workers in {t2:.2f} s: "
          f"{overhead * 1e3:.1f} ms of overhead per task")
    # What the scheduler itself hands out, with tasks that do nothing.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, worker_dashboard_address="127.0.0.1:0") as cluster, \
            Client(cluster) as client:
        client.gather(client.map(abs, range(100)))
        start = time.perf_counter()
        client.gather(client.map(abs, range(100, 5100)))
        rate = 5000 / (time.perf_counter() - start)
    print(f"the scheduler: {rate:.0f} empty tasks/s")

    sensor = os.path.join(folder, "sensor.json")
    short = task_memory(tiles[0], os.path.join(folder, "sbet.out"), sensor)
    long = task_memory(tiles[0], long_sbet(folder), sensor)
    print(f"one task's peak memory, a tile of {points} points: {short:.0f} MB with an SBET of its own time, "
          f"{long:.0f} MB with a 3-hour 200 Hz SBET ({os.path.getsize(long_sbet(folder)) / 1e6:.0f} MB)")

    # 10^9 points in tiles of 10^6: 1000 tasks, each costing its points and the task overhead,
    # spread over the cores; the scheduler hands out tasks at the rate measured above at most.
    # Reading and writing the files is left out: on a shared file system it may well dominate.
    n, tile = 1e9, 1e6
    tasks = n / tile
    for cores in (10, 100, 1000):
        rounds = -(-tasks // cores)
        estimate = max(rounds * (tile * per_point + overhead), tasks / rate)
        print(f"estimate, 10^9 points on {cores} cores: {estimate:.0f} s")


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:4]))
