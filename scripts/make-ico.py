#!/usr/bin/env python3
"""Builds a Windows icon file from square binary PPM images:
make-ico.py OUT.ico 8:IMAGE.ppm 32:IMAGE.ppm ...  (bits per pixel, then the image)

An 8-bit image takes its colour table from the colours it uses (a frame of
the plasma never has more than its palette's 256); a 32-bit one is opaque."""
import struct
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
to_png = __import__("to-png")


def rows_bottom_up(width, height, row_bytes):
    padded = (len(row_bytes(0)) + 3) // 4 * 4
    return b"".join(row_bytes(y).ljust(padded, b"\0") for y in reversed(range(height)))


def icon_image(bits, width, height, rgb):
    pixel = lambda x, y: rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
    table = b""
    if bits == 8:
        colours = sorted({pixel(x, y) for y in range(height) for x in range(width)})
        if len(colours) > 256:
            sys.exit("more than 256 colours for an 8-bit image")
        index = {c: i for i, c in enumerate(colours)}
        table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in colours).ljust(256 * 4, b"\0")
        image = rows_bottom_up(width, height, lambda y: bytes(index[pixel(x, y)] for x in range(width)))
    else:
        image = rows_bottom_up(width, height,
                               lambda y: b"".join(bytes((*pixel(x, y)[::-1], 255)) for x in range(width)))
    mask = rows_bottom_up(width, height, lambda y: bytes((width + 7) // 8))  # all opaque
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, len(image) + len(mask), 0, 0,
                         256 if bits == 8 else 0, 0)
    return header + table + image + mask


def main(out, images_wanted):
    images = []
    for wanted in images_wanted:
        bits, path = wanted.split(":", 1)
        width, height, rgb = to_png.read_ppm(path)
        images.append((int(bits), width, height, icon_image(int(bits), width, height, rgb)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for bits, width, height, body in images:
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(body), offset + len(data))
        data += body
    with open(out, "wb") as file:
        file.write(directory + entries + data)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
