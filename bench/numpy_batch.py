#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The batch a user would otherwise write: the same model, vectorised with numpy.

Reads a quorvel-cli batch CSV of plain numbers (Xo,sigma-Xo,...,OK,sigma-OK, any order),
propagates each row's fifteen variances through the Jacobian of the ground point and
writes row, the nine covariance elements and the three sigmas, as quorvel-cli does.

    python3 numpy_batch.py INPUT.csv OUTPUT.csv
"""
import sys

import numpy as np

SYMBOLS = ["Xo", "Yo", "Zo", "Oo", "Po", "Ko", "A", "B", "D", "OX", "OY", "OZ", "OO", "OP", "OK"]
ANGULAR = [3, 4, 5, 6, 7, 12, 13, 14]


def rotations(a, b, c):
    """Rx(a) Ry(b) Rz(c) and its three partial derivatives, for arrays of angles."""
    ca, sa, cb, sb, cc, sc = np.cos(a), np.sin(a), np.cos(b), np.sin(b), np.cos(c), np.sin(c)
    one, zero = np.ones_like(a), np.zeros_like(a)

    def stack(rows):
        return np.stack([np.stack(r, axis=-1) for r in rows], axis=-2)

    rx = stack([[one, zero, zero], [zero, ca, -sa], [zero, sa, ca]])
    ry = stack([[cb, zero, sb], [zero, one, zero], [-sb, zero, cb]])
    rz = stack([[cc, -sc, zero], [sc, cc, zero], [zero, zero, one]])
    drx = stack([[zero, zero, zero], [zero, -sa, -ca], [zero, ca, -sa]])
    dry = stack([[-sb, zero, cb], [zero, zero, zero], [-cb, zero, -sb]])
    drz = stack([[-sc, -cc, zero], [cc, -sc, zero], [zero, zero, zero]])
    return rx, ry, rz, drx, dry, drz


def main(source, target):
    with open(source) as f:
        names = f.readline().strip().split(",")
    data = np.loadtxt(source, delimiter=",", skiprows=1, ndmin=2)
    value = data[:, [names.index(s) for s in SYMBOLS]]
    sigma = data[:, [names.index("sigma-" + s) for s in SYMBOLS]]
    cov = covariances(value, sigma)
    n = len(cov)
    out = np.column_stack([np.arange(1, n + 1), cov.reshape(n, 9), np.sqrt(np.diagonal(cov, axis1=1, axis2=2))])
    header = "row,c_xx,c_xy,c_xz,c_yx,c_yy,c_yz,c_zx,c_zy,c_zz,sigma_x,sigma_y,sigma_z"
    np.savetxt(target, out, delimiter=",", header=header, comments="", fmt=["%d"] + ["%.9g"] * 9 + ["%.17g"] * 3)


def covariances(value, sigma):
    """(n, 3, 3) from values and sigmas (n, 15) in the CSV's units (degrees for angles)."""
    value = np.array(value, dtype=float)
    sigma = np.array(sigma, dtype=float)
    value[:, ANGULAR] = np.radians(value[:, ANGULAR])
    sigma[:, ANGULAR] = np.radians(sigma[:, ANGULAR])

    xo, yo, zo, oo, po, ko, a, b, d, ox, oy, oz, ro, rp, rk = value.T
    ix, iy, iz, dix, diy, diz = rotations(oo, po, ko)
    rx, ry, rz, drx, dry, drz = rotations(ro, rp, rk)
    mm = np.matmul
    r_ins = mm(mm(ix, iy), iz)
    r_rot = mm(mm(rx, ry), rz)
    m = mm(r_ins, r_rot)
    ca, sa, cb, sb = np.cos(a), np.sin(a), np.cos(b), np.sin(b)
    v = np.stack([ox - d * sb, oy + d * sa * cb, oz - d * ca * cb], axis=-1)[..., None]
    rot_v = mm(r_rot, v)
    n = len(d)
    jac = np.zeros((n, 3, 15))
    jac[:, :, 0:3] = np.eye(3)
    jac[:, :, 3] = mm(mm(mm(dix, iy), iz), rot_v)[..., 0]
    jac[:, :, 4] = mm(mm(mm(ix, diy), iz), rot_v)[..., 0]
    jac[:, :, 5] = mm(mm(mm(ix, iy), diz), rot_v)[..., 0]
    jac[:, :, 6] = mm(m, np.stack([0 * d, d * ca * cb, d * sa * cb], axis=-1)[..., None])[..., 0]
    jac[:, :, 7] = mm(m, np.stack([-d * cb, -d * sa * sb, d * ca * sb], axis=-1)[..., None])[..., 0]
    jac[:, :, 8] = mm(m, np.stack([-sb, sa * cb, -ca * cb], axis=-1)[..., None])[..., 0]
    jac[:, :, 9:12] = m
    jac[:, :, 12] = mm(r_ins, mm(mm(mm(drx, ry), rz), v))[..., 0]
    jac[:, :, 13] = mm(r_ins, mm(mm(mm(rx, dry), rz), v))[..., 0]
    jac[:, :, 14] = mm(r_ins, mm(mm(mm(rx, ry), drz), v))[..., 0]

    return np.einsum("nik,nk,njk->nij", jac, sigma ** 2, jac)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
