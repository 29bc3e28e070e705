#!/usr/bin/env python3
"""Rewrites an uncompressed 24-bit AVI file (one RIFF, as ffmpeg writes short
clips) as the same picture in the other row order: biHeight negated (top-down
becomes bottom-up and back), and the rows of every frame chunk reversed.

Usage: flip_avi_rows.py IN.avi OUT.avi (or main(IN, OUT) from a test module)
"""
import struct
import sys


def main(source, target):
    data = bytearray(open(source, 'rb').read())
    geometry = {}

    def walk(at, end):
        while at + 8 <= end:
            code = bytes(data[at:at + 4])
            size = struct.unpack_from('<I', data, at + 4)[0]
            if code in (b'RIFF', b'LIST'):
                walk(at + 12, at + 8 + size)
            elif code == b'strf':
                width, height = struct.unpack_from('<ii', data, at + 12)
                geometry.update(stride=(width * 3 + 3) // 4 * 4, rows=abs(height))
                struct.pack_into('<i', data, at + 16, -height)
            elif code[2:] in (b'db', b'dc') and size:
                stride, rows = geometry['stride'], geometry['rows']
                body = at + 8
                lines = [data[body + r * stride:body + (r + 1) * stride] for r in range(rows)]
                data[body:body + stride * rows] = b''.join(reversed(lines))
            at += 8 + size + (size & 1)

    walk(0, len(data))
    open(target, 'wb').write(data)


if __name__ == '__main__':
    main(*sys.argv[1:])
