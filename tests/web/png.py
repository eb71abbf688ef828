"""Reads 8-bit PNG pictures (grey, RGB, palette, with or without alpha; not interlaced) into
rows of RGB triples, enough for the browser test to compare screenshots with recorded frames."""
import struct
import zlib


class Picture:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, rows top to bottom

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def crop(self, x0, y0, width, height, step=1):
        """The part from (x0, y0), every step-th pixel of it, as a Picture of width x height."""
        rows = []
        for y in range(height):
            start = 3 * ((y0 + y * step) * self.width + x0)
            row = self.rgb[start:start + 3 * width * step]
            if step == 1:
                rows.append(row)
            else:
                rows.append(b"".join(row[3 * step * i:3 * step * i + 3] for i in range(width)))
        return Picture(width, height, b"".join(rows))


def _unfilter(data, width, height, bpp):
    stride = width * bpp
    out = bytearray(stride * height)
    previous = bytearray(stride)
    at = 0
    for y in range(height):
        kind = data[at]
        row = bytearray(data[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[i] = (row[i] + predictor) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown PNG filter {kind}")
        out[y * stride:(y + 1) * stride] = row
        previous = row
    return out


def read(path):
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at = 8
    compressed = []
    palette = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if depth != 8 or interlace:
        raise ValueError(f"{path}: only 8-bit, not interlaced PNG files are read")
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    pixels = _unfilter(zlib.decompress(b"".join(compressed)), width, height, bpp)
    if colour == 2:
        rgb = bytes(pixels)
    elif colour == 6:
        rgb = bytes(b for i, b in enumerate(pixels) if i % 4 != 3)
    elif colour == 3:
        rgb = b"".join(palette[3 * i:3 * i + 3] for i in pixels)
    else:  # grey, grey and alpha
        rgb = b"".join(bytes((g, g, g)) for g in pixels[::bpp])
    return Picture(width, height, rgb)
