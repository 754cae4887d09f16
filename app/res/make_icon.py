#!/usr/bin/env python3
"""Draws Quorvel's icon: a scanner head over the ground, its laser fan, and the error
ellipse around the point it hits. Writes Quorvel.ico (16, 32 and 48 pixels in 16 and
256 colours, and 48 pixels in true colour) and the PNG images of the desktop icon theme.
Run it from this folder: python3 make_icon.py"""
import math
import struct
import zlib

NAVY, WHITE, RED, YELLOW, LIME, SILVER = (0, 0, 128), (255, 255, 255), (255, 0, 0), (255, 255, 0), (0, 255, 0), (192, 192, 192)
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
         (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def colour_at(x, y, size):
    """The picture in unit coordinates (0..1, y down); the last shape drawn wins."""
    u, v = x / size, y / size
    line = max(1.0 / size, 0.045)
    c = NAVY
    if v > 0.86:
        c = (0, 150, 0)  # the ground
    for end in (0.2, 0.5, 0.8):  # the laser fan
        if seg_dist(u, v, 0.5, 0.24, end, 0.8) < line * 0.6:
            c = RED
    e = ((u - 0.5) / 0.2) ** 2 + ((v - 0.8) / 0.09) ** 2  # error ellipse at the centre return
    if abs(math.sqrt(e) - 1) < line * 4:
        c = YELLOW
    if abs(u - 0.5) < line * 0.5 and 0.72 < v < 0.88 or abs(v - 0.8) < line * 0.5 and 0.42 < u < 0.58:
        c = YELLOW
    if abs(v - 0.16) < 0.07 and abs(u - 0.5) < 0.22 - (v - 0.09) * 0.9:  # the scanner head
        c = SILVER if v > 0.17 else WHITE
    return c


def render(size, samples):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples, size)
                    acc = [a + b for a, b in zip(acc, c)]
            row.append(tuple(round(a / samples ** 2) for a in acc))
        rows.append(row)
    return rows


def nearest(palette, c):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], c)))


PALETTE256 = VGA16 + [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)] + \
    [(g * 10, g * 10, g * 10) for g in range(1, 25)]


def dib(pixels, bpp):
    size = len(pixels)
    palette = {4: VGA16, 8: PALETTE256}.get(bpp, [])
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    xor = b''
    for row in reversed(pixels):  # bottom-up
        if bpp == 24:
            line = b''.join(struct.pack('<BBB', b, g, r) for r, g, b in row)
        elif bpp == 8:
            line = bytes(nearest(palette, c) for c in row)
        else:
            idx = [nearest(palette, c) for c in row]
            line = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, size, 2))
        xor += line + b'\0' * (-len(line) % 4)
    mask_row = (size + 31) // 32 * 4
    and_mask = b'\0' * (mask_row * size)  # every pixel opaque
    return header + pal + xor + and_mask


IMAGES = [(16, 4), (16, 8), (32, 4), (32, 8), (48, 4), (48, 8), (48, 24)]


def write_ico(path):
    rendered = {}
    blobs = []
    for size, bpp in IMAGES:
        smooth = bpp != 4  # 16 colours cannot blend edges
        key = (size, smooth)
        if key not in rendered:
            rendered[key] = render(size, 4 if smooth else 1)
        blobs.append(dib(rendered[key], bpp))
    out = struct.pack('<HHH', 0, 1, len(IMAGES))
    offset = 6 + 16 * len(IMAGES)
    for (size, bpp), blob in zip(IMAGES, blobs):
        out += struct.pack('<BBBBHHII', size, size, 16 if bpp == 4 else 0, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
    with open(path, 'wb') as f:
        f.write(out + b''.join(blobs))
    return rendered


def write_png(path, pixels):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    size = len(pixels)
    raw = b''.join(b'\0' + bytes(v for c in row for v in c) for row in pixels)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    images = write_ico('Quorvel.ico')
    for size in (16, 32, 48):
        write_png(f'quorvel-{size}.png', images[(size, True)])
