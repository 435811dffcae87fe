#!/usr/bin/python3
# Writes PNGs and JPEGs whose headers and chunks claim more than they hold,
# or hold much, into the directory given (NAME.png, NAME.jpg):
#   claim-KIND.png      a KIND chunk that says it is 2 GB; the file ends
#                       after its first bytes (before the IDAT, and after it)
#   bomb-KIND.png       a compressed iCCP, zTXt or iTXt of 256 MiB of zeros
#   many-KIND.png       thousands of texts, suggested palettes, private
#                       chunks or empty IDATs
#   huge-ihdr-*.png     IHDRs of 2^31 - 1 in either direction, interlaced or not
#   max-*.png           the largest sizes taken, with next to no data
#   sof-*.jpg           frames of 65535 x 65535, 65535 x 1, and 32759 x 65535
#                       (past libjpeg's 65500 lines); progressive, arithmetic,
#                       lossless and 12-bit frames of 32000 x 60000
#   many-*.jpg          hundreds of 64 KiB comments and APPn markers, tens of
#                       thousands of quantisation and Huffman tables
# Every file is small; the JPEGs are changed copies of a 16 x 8 JPEG that
# pnmtojpeg writes.
import struct
import subprocess
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
WIDTH, HEIGHT = 61, 3


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def ihdr(width, height, depth=8, colour=0, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


PIXELS = b"".join(b"\x00" + bytes((x * 4) % 256 for x in range(WIDTH)) for _ in range(HEIGHT))
IDAT = chunk(b"IDAT", zlib.compress(PIXELS))
IEND = chunk(b"IEND", b"")


def png(directory, name, extra, header=None, idat=IDAT):
    with open(f"{directory}/{name}.png", "wb") as f:
        f.write(SIGNATURE + (header or ihdr(WIDTH, HEIGHT)) + extra + idat + IEND)


def pngs(directory):
    for kind, lead in ((b"iCCP", b"icc\x00\x00"), (b"zTXt", b"Comment\x00\x00"), (b"iTXt", b"Comment\x00\x00\x00\x00\x00"),
                       (b"tEXt", b"Comment\x00"), (b"sPLT", b"s\x00\x08"), (b"pCAL", b"p\x00"), (b"sCAL", b"\x01"),
                       (b"eXIf", b"MM"), (b"prVt", b"")):
        claim = struct.pack(">I", 0x7FFFFFF0) + kind + lead
        for name, body in (("", claim), ("-after-idat", IDAT + claim)):
            with open(f"{directory}/claim-{kind.decode()}{name}.png", "wb") as f:
                f.write(SIGNATURE + ihdr(WIDTH, HEIGHT) + body)
    bomb = zlib.compress(b"\x00" * (256 << 20), 9)
    png(directory, "bomb-iCCP", chunk(b"iCCP", b"icc\x00\x00" + bomb))
    png(directory, "bomb-zTXt", chunk(b"zTXt", b"Comment\x00\x00" + bomb))
    png(directory, "bomb-iTXt", chunk(b"iTXt", b"Comment\x00\x01\x00\x00\x00" + bomb))
    png(directory, "many-tEXt", b"".join(chunk(b"tEXt", b"Comment\x00%d" % k) for k in range(20000)))
    png(directory, "many-sPLT", b"".join(chunk(b"sPLT", b"s%d\x00\x08" % k + b"\x01" * 600) for k in range(2000)))
    png(directory, "many-prVt", b"".join(chunk(b"prVt", b"x" * 100) for k in range(20000)))
    png(directory, "many-idat", b"", idat=b"".join(chunk(b"IDAT", b"") for k in range(100000)) + IDAT)
    tiny = chunk(b"IDAT", zlib.compress(b"\x00" * 64))
    for name, width, height, depth, colour, interlace in (
            ("huge-ihdr-wide", 0x7FFFFFFF, 1, 8, 0, 0), ("huge-ihdr-high", 1, 0x7FFFFFFF, 8, 0, 0),
            ("huge-ihdr-rgba16", 0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 0),
            ("huge-ihdr-interlaced", 0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 1),
            ("max-rgba16", 32759, 65535, 16, 6, 0), ("max-interlaced", 32759, 65535, 16, 6, 1)):
        png(directory, name, b"", ihdr(width, height, depth, colour, interlace), tiny)


def jpegs(directory):
    source = f"{directory}/small.ppm"
    with open(source, "wb") as f:
        f.write(b"P6\n16 8\n255\n" + b"".join(bytes((x * 16, y * 32, 255 - x * 16)) for y in range(8) for x in range(16)))
    small = subprocess.run(["pnmtojpeg", source], check=True, capture_output=True).stdout
    sof = small.index(b"\xff\xc0")

    def frame(name, marker, width, height, precision=8):
        data = bytearray(small)
        data[sof + 1] = marker
        data[sof + 4] = precision
        data[sof + 5:sof + 9] = struct.pack(">HH", height, width)
        with open(f"{directory}/{name}.jpg", "wb") as f:
            f.write(bytes(data))

    frame("sof-65535", 0xC0, 65535, 65535)
    frame("sof-wide", 0xC0, 65535, 1)
    frame("sof-tall", 0xC0, 32759, 65535)
    frame("sof-progressive", 0xC2, 65000, 65000)
    frame("sof-arithmetic-progressive", 0xCA, 32000, 60000)
    frame("sof-lossless", 0xC3, 32000, 60000)
    frame("sof-12bit", 0xC1, 32000, 60000, 12)

    def insert(name, at, data):
        with open(f"{directory}/{name}.jpg", "wb") as f:
            f.write(small[:at] + data + small[at:])

    comment = b"\xff\xfe" + struct.pack(">H", 65535) + b"c" * 65533
    insert("many-com", 2, comment * 40)
    insert("many-app", 2, b"".join(bytes((0xFF, 0xE0 + n % 16)) + struct.pack(">H", 65535) + b"a" * 65533
                                   for n in range(40)))
    dqt = small.index(b"\xff\xdb")
    insert("many-dqt", dqt, small[dqt:dqt + 2 + struct.unpack(">H", small[dqt + 2:dqt + 4])[0]] * 10000)
    dht = small.index(b"\xff\xc4")
    insert("many-dht", dht, small[dht:dht + 2 + struct.unpack(">H", small[dht + 2:dht + 4])[0]] * 10000)
    insert("many-fill", 2, b"\xff" * 1000000)


if __name__ == "__main__":
    pngs(sys.argv[1])
    jpegs(sys.argv[1])
