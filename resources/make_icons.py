#!/usr/bin/env python3
"""Writes the application icon, a text page with a padlock, in 16 colours: linecipher-16.xpm and
linecipher-32.xpm, built into the Linux window; linecipher-16.png, -32.png, -48.png and -256.png
for the desktop's hicolor icon theme, -192.png and -512.png for the page's web manifest, and
linecipher.svg, the same drawing for any size; and linecipher.ico (16 x 16 and 32 x 32, 4 bits a
pixel) for Windows. Every larger image is the 16-pixel drawing scaled by a whole number, so that each
size keeps the same 16-colour look. Run it in this folder: python3 make_icons.py"""
import struct
import zlib

ART = ["..kkkkkkkkk.....",
       "..kwwwwwwwkk....",
       "..kwwwwwwwkgk...",
       "..kwddddwwkkkk..",
       "..kwwwwwwwwwwk..",
       "..kwbbbbbbbwwk..",
       "..kwwwwwwwwwwk..",
       "..kwddddddwwwk..",
       "..kwwwwwwddddk..",
       "..kwbbbbbdwwdk..",
       "..kwwwwwkkkkkkk.",
       "..kwddddkyyyyyk.",
       "..kwwwwwkyykyyk.",
       "..kwwwwwkyykyyk.",
       "..kkkkkkkoooook.",
       "........kkkkkkk."]
# The 16 colours of the standard palette, and the letters of the drawing that use them.
PALETTE = ["000000", "800000", "008000", "808000", "000080", "800080", "008080", "C0C0C0",
           "808080", "FF0000", "00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "FFFFFF"]
LETTERS = {"k": 0, "o": 3, "b": 4, "g": 7, "d": 8, "y": 11, "w": 15}


def image(size):
    scale = size // 16
    return ["".join(c * scale for c in row) for row in ART for _ in range(scale)]


def xpm(size):
    rows = image(size)
    used = sorted({c for row in rows for c in row})
    colour = lambda c: "None" if c == "." else "#" + PALETTE[LETTERS[c]]
    lines = ["/* XPM */", f"static const char* const linecipher_{size}_xpm[] = {{",
             f'"{size} {size} {len(used)} 1",']
    lines += [f'"{c} c {colour(c)}",' for c in used] + [f'"{row}",' for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    return "\n".join(lines) + "\n};\n"


def ico_image(size):
    rows = image(size)[::-1]  # bottom-up
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(bytes.fromhex(p)[::-1] + b"\0" for p in PALETTE)  # B G R 0
    xor = b""
    mask = b""
    for row in rows:
        nibbles = [0 if c == "." else LETTERS[c] for c in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor += line + b"\0" * (-len(line) % 4)
        bits = "".join("1" if c == "." else "0" for c in row)
        line = int(bits, 2).to_bytes(size // 8, "big")
        mask += line + b"\0" * (-len(line) % 4)
    return header + palette + xor + mask


def ico():
    images = [ico_image(16), ico_image(32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def png(size):
    """A palette PNG: the 16 colours, with the background fully transparent."""
    rows = image(size)
    used = sorted({c for row in rows for c in row})
    index = {c: i for i, c in enumerate(used)}
    palette = b"".join(b"\0\0\0" if c == "." else bytes.fromhex(PALETTE[LETTERS[c]]) for c in used)
    alpha = bytes(0 if c == "." else 255 for c in used)
    raw = b"".join(b"\0" + bytes(index[c] for c in row) for row in rows)  # filter 0 per row

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", palette) + chunk(b"tRNS", alpha) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    """The 16-pixel drawing as squares of the 16 colours, one rectangle for each run of a
    colour along a row."""
    rects = []
    for y, row in enumerate(ART):
        x = 0
        while x < 16:
            c = row[x]
            run = len(row[x:]) - len(row[x:].lstrip(c))
            if c != ".":
                rects.append(f'  <rect x="{x}" y="{y}" width="{run}" height="1" '
                             f'fill="#{PALETTE[LETTERS[c]]}"/>')
            x += run
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 16 16" shape-rendering="crispEdges">\n' + "\n".join(rects) +
            "\n</svg>\n")


if __name__ == "__main__":
    for size in (16, 32):
        with open(f"linecipher-{size}.xpm", "w") as f:
            f.write(xpm(size))
    with open("linecipher.ico", "wb") as f:
        f.write(ico())
    for size in (16, 32, 48, 192, 256, 512):
        with open(f"linecipher-{size}.png", "wb") as f:
            f.write(png(size))
    with open("linecipher.svg", "w") as f:
        f.write(svg())
