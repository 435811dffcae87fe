#!/usr/bin/python3
# Writes small PNGs of every colour type and bit depth, each with and
# without a tRNS chunk (where the type allows one) and an sBIT chunk, into
# the directory given: NAME.png, 61 x 3 pixels of a pattern that touches
# every value the depth has. Palettes come grey and coloured. The image
# tests decode each with netpbm's pngtopam and compare. Also a few files
# that must be refused or warned about:
#   short-palette.png   indices past the palette's 4 entries
#   bad-idat-crc.png    the IDAT's CRC wrong
#   bad-signature.png   a PNG whose signature lost its carriage return
#   huge-ihdr.png       width 2^31 - 1, height 1, no pixel data to speak of
#   huge-rgba16.png     RGBA 16-bit, width 10^8
#   huge-text.png       a tEXt chunk that says it is 0x7ffffff0 bytes
import struct
import sys
import zlib

WIDTH, HEIGHT = 61, 3


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(width, height, depth, colour):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, used = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        used += depth
        if used == 8:
            out.append(acc)
            acc, used = 0, 0
    if used:
        out.append(acc << (8 - used))
    return bytes(out)


def pixels(channels, depth, top=None):
    # sample c of pixel (x, y): a walk through 0 .. top that differs by channel
    top = (1 << depth) - 1 if top is None else top
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            for c in range(channels):
                k = x + WIDTH * y + 5 * c
                row.append(top if k % 4 == 0 else (k * 37 + 11 * c) % (top + 1))
        rows.append(row)
    return rows


def idat(rows, depth):
    raw = b"".join(b"\x00" + pack_row(r, depth) for r in rows)
    return chunk(b"IDAT", zlib.compress(raw))


def png(depth, colour, rows, extra=b""):
    return SIGNATURE + ihdr(WIDTH, HEIGHT, depth, colour) + extra + idat(rows, depth) + chunk(b"IEND", b"")


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}


def palette(entries, grey):
    out = bytearray()
    for k in range(entries):
        v = (k * 255) // max(entries - 1, 1)
        out += bytes((v, v, v)) if grey else bytes((v, (v * 7 + 40) % 256, 255 - v))
    return out


def write(directory, name, data):
    with open(f"{directory}/{name}.png", "wb") as f:
        f.write(data)


def matrix(directory):
    for colour, depths in DEPTHS.items():
        for depth in depths:
            for grey_palette in ((True, False) if colour == 3 else (None,)):
                entries = min(1 << depth, 256)
                rows = pixels(CHANNELS[colour], depth, entries - 1 if colour == 3 else None)
                for trns in ((False, True) if colour in (0, 2, 3) else (False,)):
                    for sbit in (False, True):
                        extra = b""
                        if colour == 3:
                            extra += chunk(b"PLTE", palette(entries, grey_palette))
                        if sbit:
                            significant = max(depth - 1, 1) if colour != 3 else 5
                            count = {0: 1, 2: 3, 3: 3, 4: 2, 6: 4}[colour]
                            extra = chunk(b"sBIT", bytes([significant] * count)) + extra
                        if trns:
                            if colour == 3:
                                # fewer entries than the palette, one of them half transparent
                                extra += chunk(b"tRNS", bytes([0, 128][: max(1, entries // 2)]))
                            elif colour == 0:
                                extra += chunk(b"tRNS", struct.pack(">H", rows[0][1]))
                            else:
                                extra += chunk(b"tRNS", struct.pack(">HHH", *rows[0][3:6]))
                        kind = {0: "grey", 2: "rgb", 3: "grey-palette" if grey_palette else "palette",
                                4: "grey-alpha", 6: "rgba"}[colour]
                        name = f"{kind}-{depth}" + ("-trns" if trns else "") + ("-sbit" if sbit else "")
                        write(directory, name, png(depth, colour, rows, extra))


def hostile(directory):
    # indices 0 .. 15 into a palette of 4 entries
    write(directory, "short-palette", png(4, 3, pixels(1, 4), chunk(b"PLTE", palette(4, True))))
    good = png(8, 0, pixels(1, 8))
    at = good.index(b"IDAT") - 4
    length = struct.unpack(">I", good[at:at + 4])[0]
    crc = at + 8 + length
    write(directory, "bad-idat-crc", good[:crc] + bytes(b ^ 0xFF for b in good[crc:crc + 4]) + good[crc + 4:])
    write(directory, "bad-signature", b"\x89PNG\n\x1a\n" + good[8:])
    tiny = zlib.compress(b"\x00" * 8)
    for name, width, depth, colour in (("huge-ihdr", 0x7FFFFFFF, 8, 0), ("huge-rgba16", 100000000, 16, 6)):
        data = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, 1, depth, colour, 0, 0, 0))
        write(directory, name, data + chunk(b"IDAT", tiny) + chunk(b"IEND", b""))
    # the chunk's length says 2 GB; the file ends after a few bytes of it
    text = struct.pack(">I", 0x7FFFFFF0) + b"tEXtComment\x00"
    write(directory, "huge-text", SIGNATURE + ihdr(WIDTH, HEIGHT, 8, 0) + text)


if __name__ == "__main__":
    matrix(sys.argv[1])
    hostile(sys.argv[1])
