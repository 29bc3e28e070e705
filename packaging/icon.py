"""Orvane's icon, drawn here rather than kept as a binary file: a rounded
square shading from violet to orange with a white ring, at 16, 32 and 48
pixels, written as a Windows .ico (32-bit images with alpha).
"""
import math
import struct

SIZES = (16, 32, 48)
_TOP = (0x6A, 0x1B, 0x9A)
_BOTTOM = (0xF5, 0x7C, 0x00)
_CORNER = 0.2  # corner radius, in parts of the side
_RING = (0.2, 0.33)  # inner and outer radius of the ring
_SAMPLES = 4  # per pixel and axis, for smooth edges


def _inside_square(x, y):
    # Distance past the corner circles' centres, in each axis.
    dx = max(abs(x - 0.5) - (0.5 - _CORNER), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - _CORNER), 0.0)
    return dx * dx + dy * dy <= _CORNER * _CORNER


def _colour(x, y):
    """(r, g, b) of a point inside the square."""
    if _RING[0] <= math.hypot(x - 0.5, y - 0.5) <= _RING[1]:
        return (255, 255, 255)
    return tuple(round(top + (bottom - top) * y) for top, bottom in zip(_TOP, _BOTTOM))


def pixel(size, column, row):
    """(r, g, b, a) of one pixel of the picture, row 0 at the top."""
    total = [0, 0, 0]
    covered = 0
    for i in range(_SAMPLES):
        for j in range(_SAMPLES):
            x = (column + (i + 0.5) / _SAMPLES) / size
            y = (row + (j + 0.5) / _SAMPLES) / size
            if _inside_square(x, y):
                covered += 1
                for channel, value in enumerate(_colour(x, y)):
                    total[channel] += value
    if covered == 0:
        return (0, 0, 0, 0)
    alpha = round(255 * covered / (_SAMPLES * _SAMPLES))
    return tuple(round(value / covered) for value in total) + (alpha,)


def _image(size):
    """One icon image: a BITMAPINFOHEADER of twice the height (colour and
    mask), the BGRA rows bottom-up, then the 1-bit mask, also bottom-up."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = (size + 31) // 32 * 4
    for row in reversed(range(size)):
        pixels = [pixel(size, column, row) for column in range(size)]
        rows.append(b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in pixels))
        bits = 0
        for column, (_, _, _, a) in enumerate(pixels):
            if a == 0:
                bits |= 1 << (mask_stride * 8 - 1 - column)
        mask_rows.append(bits.to_bytes(mask_stride, "big"))
    return header + b"".join(rows) + b"".join(mask_rows)


def write(path):
    images = [_image(size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(directory + b"".join(images))
    return path
