#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""quorvel.propagate + quorvel.accuracy on many sets, beside the C++ engine and numpy.

Rows per second for
  - the module, one thread and all cores (10^7 sets by default);
  - quorvel-cli --batch --accuracy --jobs 1 on the same sets (its per-core speed; 10^6 sets,
    since the CSV of 10^7 is 3 GB);
  - the same work vectorised with numpy (numpy_batch.covariances, and the horizontal measures
    from the eigenvalues: CE50/90/95 exact, by Newton's method on the exact circular probability
    of the ellipse, LE from the vertical sigma; no SE, which gives numpy less to do), 10^6 sets.
Each case runs three times and the fastest counts.

    PYTHONPATH=build/default/python python3 bench/python_bench.py build/default/cli/quorvel-cli [ROWS]
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy_batch  # noqa: E402

import quorvel  # noqa: E402


def sets(n, seed=3):
    rng = np.random.default_rng(seed)
    v = np.zeros((n, 15), dtype=np.float32)
    v[:, 0:2] = rng.uniform(-5e5, 5e5, (n, 2))
    v[:, 2] = rng.uniform(500, 3000, n)
    v[:, 3:5] = rng.uniform(-3, 3, (n, 2))
    v[:, 5] = rng.uniform(0, 360, n)
    v[:, 6] = rng.uniform(-30, 30, n)
    v[:, 8] = v[:, 2] * rng.uniform(1.0, 1.2, n)
    v[:, 9:12] = rng.uniform(-1, 1, (n, 3))
    v[:, 12:15] = rng.uniform(-0.1, 0.1, (n, 3))
    s = np.array([0.05, 0.05, 0.08, 0.005, 0.005, 0.008, 0.001, 0.001, 0.02, 0.01, 0.01, 0.01, 0.002, 0.002,
                  0.004], dtype=np.float32)
    return v, s


def fastest(run, times=3):
    best = float("inf")
    for _ in range(times):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def numpy_measures(cov):
    """The horizontal measures a numpy user would compute exactly, and LE."""
    lam = np.linalg.eigvalsh(cov[:, :2, :2])  # ascending
    l1, l2 = lam[:, 1], np.maximum(lam[:, 0], 0)
    theta = (np.arange(64) + 0.5) * (2 * np.pi / 64)
    c2, s2 = np.cos(theta) ** 2, np.sin(theta) ** 2
    # P(r) = mean over the angle of 1 - exp(-r^2 a / 2), a = 1 / (l1 cos^2 + l2 sin^2) in the
    # whitened polar form; the trapezoid rule is exact to rounding for this periodic integrand.
    q = l1[:, None] * c2 + l2[:, None] * s2
    out = {}
    for p in (0.5, 0.9, 0.95):
        r = np.sqrt(-2 * np.log(1 - p) * (l1 + l2) / 2)
        for _ in range(8):
            e = np.exp(-r[:, None] ** 2 / (2 * q))
            f = 1 - e.mean(axis=1) - p
            df = (e * r[:, None] / q).mean(axis=1)
            r = r - f / df
        out[f"ce{round(p * 100)}"] = r
    sz = np.sqrt(cov[:, 2, 2])
    out.update(le68=sz, le90=1.6448536269514722 * sz, le95=1.959963984540054 * sz)
    return out


def main(cli, rows=10_000_000):
    v, s = sets(rows)
    for threads in (1, 0):
        t = fastest(lambda: quorvel.accuracy(quorvel.propagate(v, s, threads=threads), threads=threads))
        print(f"quorvel module, {'1 thread' if threads == 1 else 'all cores'}: {rows} sets in {t:.2f} s, "
              f"{rows / t / 1e6:.2f} M sets/s")

    small = min(rows, 1_000_000)
    vs, _ = sets(small)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sets.csv")
        names = list(quorvel.OBSERVATIONS) + ["sigma-" + o for o in quorvel.OBSERVATIONS]
        data = np.hstack([vs.astype(np.float64), np.tile(s.astype(np.float64), (small, 1))])
        np.savetxt(path, data, delimiter=",", header=",".join(names), comments="", fmt="%.9g")
        out = os.path.join(folder, "out.csv")
        t = fastest(lambda: subprocess.run([cli, "--batch", path, "--accuracy", "--jobs", "1", "-o", out],
                                           check=True))
        print(f"quorvel-cli --batch --accuracy --jobs 1: {small} sets in {t:.2f} s, {small / t / 1e6:.2f} M sets/s")
    t = fastest(lambda: quorvel.accuracy(quorvel.propagate(vs, s, threads=1), threads=1))
    print(f"quorvel module, 1 thread: {small} sets in {t:.2f} s, {small / t / 1e6:.2f} M sets/s")
    t = fastest(lambda: numpy_measures(numpy_batch.covariances(vs, np.tile(s, (small, 1)))))
    print(f"numpy (propagation, CE exact, LE; no SE): {small} sets in {t:.2f} s, {small / t / 1e6:.3f} M sets/s")
    # The numpy measures agree with the module's where both compute them.
    c = quorvel.propagate(vs[:1000], s)
    ours, theirs = quorvel.accuracy(c), numpy_measures(c.astype(np.float64))
    worst = max(float(np.max(np.abs(ours[k] / theirs[k] - 1))) for k in theirs)
    print(f"numpy measures against the module's: largest relative difference {worst:.1e}")


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:3]))
