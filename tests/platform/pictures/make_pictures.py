#!/usr/bin/env python3
"""Writes small pictures of known sizes, one per format and variant, into
the folder given: the table of the header readers' test reads them.

Only the standard library: the PNG, GIF, BMP, baseline and progressive
JPEG and SVG files are whole pictures of one colour that Qt's image readers
open at these sizes. The lossless WebP files hold a one-colour bitstream
written to the format's description; the lossy WebP and the AVIF files
carry true headers around a placeholder bitstream, since their coders are
out of reach here. The readers under test read headers only.
"""
import pathlib
import struct
import sys
import zlib


def png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def gif(width, height):
    # Two colours, an image of colour 0: a clear code, then one index per
    # pixel in 3-bit codes with a clear code before the table would grow.
    codes, bits = [], 3
    pixels = width * height
    while pixels > 0:
        run = min(pixels, 3)
        codes += [4] + [0] * run
        pixels -= run
    codes.append(5)
    value, count, out = 0, 0, bytearray()
    for code in codes:
        value |= code << count
        count += bits
        while count >= 8:
            out.append(value & 0xFF)
            value >>= 8
            count -= 8
    if count:
        out.append(value)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
            + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\0;")


def bmp(width, height, info_size=40, top_down=False):
    stride = (width * 3 + 3) & ~3
    pixels = b"\x80" * stride * height
    if info_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, 24)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 24, 0,
                           len(pixels), 2835, 2835, 0, 0)
        info = struct.pack("<I", info_size) + info[4:] + b"\0" * (info_size - 40)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels


# The standard luminance tables of JPEG's annex K: DC, then AC.
DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_SYMBOLS = list(range(12))
AC_COUNTS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_SYMBOLS = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")


def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def jpeg(width, height, progressive=False, exif_filler=0):
    # A grey picture: every block's DC difference is 0 (code 00) and, in a
    # baseline scan, its AC coefficients end at once (EOB, code 1010).
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    pattern = "00" if progressive else "001010"
    bits = pattern * blocks
    bits += "1" * (-len(bits) % 8)
    data = bytearray()
    for i in range(0, len(bits), 8):
        data.append(int(bits[i:i + 8], 2))
        if data[-1] == 0xFF:
            data.append(0)
    out = b"\xff\xd8" + segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    if exif_filler:
        # An EXIF block with room for a thumbnail before the frame header.
        out += segment(0xE1, b"Exif\0\0II*\0\x08\0\0\0\0\0" + b"\0" * exif_filler)
    out += segment(0xDB, b"\0" + bytes([1] * 64))
    frame = struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00"
    out += segment(0xC2 if progressive else 0xC0, frame)
    out += segment(0xC4, b"\x00" + bytes(DC_COUNTS) + bytes(DC_SYMBOLS))
    if not progressive:
        out += segment(0xC4, b"\x10" + bytes(AC_COUNTS) + AC_SYMBOLS)
    scan = b"\x01\x01\x00" + (b"\x00\x00\x00" if progressive else b"\x00\x3f\x00")
    return out + segment(0xDA, scan) + bytes(data) + b"\xff\xd9"


def riff(chunks):
    body = b"WEBP" + b"".join(kind + struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)
                             for kind, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def vp8l(width, height):
    # One colour: no transform, no cache, no meta codes, then five simple
    # prefix codes of one 8-bit symbol each, so the pixels take no bits.
    fields = [(width - 1, 14), (height - 1, 14), (0, 1), (0, 3), (0, 1), (0, 1), (0, 1)]
    for symbol in (0x80, 0x80, 0x80, 0xFF, 0):
        fields += [(1, 1), (0, 1), (1, 1), (symbol, 8)]
    value = count = 0
    for field, size in fields:
        value |= field << count
        count += size
    return b"\x2f" + value.to_bytes((count + 7) // 8, "little")


def webp_lossless(width, height):
    return riff([(b"VP8L", vp8l(width, height))])


def webp_extended(width, height):
    canvas = b"\0\0\0\0" + (width - 1).to_bytes(3, "little") + (height - 1).to_bytes(3, "little")
    return riff([(b"VP8X", canvas), (b"VP8L", vp8l(width, height))])


def webp_lossy(width, height):
    # A key frame's tag, start code and sides; the partition is a placeholder.
    frame = bytes([0x50, 0x01, 0x00]) + b"\x9d\x01\x2a" + struct.pack("<HH", width, height)
    return riff([(b"VP8 ", frame + b"\0" * 16)])


def box(kind, data):
    return struct.pack(">I", len(data) + 8) + kind + data


def full_box(kind, version, data):
    return box(kind, bytes([version, 0, 0, 0]) + data)


def avif(width, height, thumbnail=None):
    # Item 1 is the picture; with a thumbnail, item 2 is listed and
    # described first, so only the associations tell them apart.
    extents = []
    if thumbnail:
        extents.append(full_box(b"ispe", 0, struct.pack(">II", *thumbnail)))
    extents.append(full_box(b"ispe", 0, struct.pack(">II", width, height)))
    own = len(extents)
    entries = [(1, [own])]
    if thumbnail:
        entries.insert(0, (2, [1]))
    ipma = struct.pack(">I", len(entries)) + b"".join(
        struct.pack(">HB", item, len(props)) + bytes(0x80 | p for p in props) for item, props in entries)
    meta = full_box(b"meta", 0,
                    full_box(b"hdlr", 0, b"\0\0\0\0pict" + b"\0" * 13)
                    + full_box(b"pitm", 0, struct.pack(">H", 1))
                    + box(b"iprp", box(b"ipco", b"".join(extents)) + full_box(b"ipma", 0, ipma)))
    return box(b"ftyp", b"avif\0\0\0\0avifmif1miaf") + meta + box(b"mdat", b"\0" * 16)


def svg(attributes):
    return ('<?xml version="1.0"?>\n<!-- a comment with <svg width="1" height="1"> in it -->\n'
            '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x.dtd">\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" {attributes}><rect width="1" height="1"/></svg>\n').encode()


PICTURES = {
    "gray.png": png(31, 17),
    "wide.png": png(640, 2),
    "plain.gif": gif(23, 11),
    "bottom-up.bmp": bmp(9, 5),
    "top-down.bmp": bmp(12, 7, top_down=True),
    "core.bmp": bmp(6, 4, info_size=12),
    "v5.bmp": bmp(14, 3, info_size=124),
    "baseline.jpg": jpeg(40, 24),
    "progressive.jpg": jpeg(33, 21, progressive=True),
    "exif.jpg": jpeg(48, 16, exif_filler=20000),
    "lossless.webp": webp_lossless(300, 200),
    "extended.webp": webp_extended(1000, 10),
    "lossy.webp": webp_lossy(257, 129),
    "plain.avif": avif(1920, 1080),
    "thumbnail-first.avif": avif(4000, 3000, thumbnail=(160, 120)),
    "sides.svg": svg('width="120" height="80px"'),
    "viewbox.svg": svg('viewBox="0 0 64.4 32"'),
    "width-only.svg": svg("width='200' viewBox='0,0,100,50'"),
    "percent.svg": svg('width="100%" height="100%" viewBox="-5 -5 90 45"'),
    "byte-order-mark.svg": b"\xef\xbb\xbf" + svg('height="9" width="7"'),
}


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in PICTURES.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
