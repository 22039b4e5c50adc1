"""Bad input end to end: broken, hostile or absurd picture files and command
lines given to the real binary under Xvfb. Every case must start, show the box
in its colour, keep its memory modest, end with 0 on Escape, and for a refused
picture say in the log which file was refused and why. What each decoder reads
correctly is left to the unit tests and the fuzzers.
"""

import os
import re
import struct
import unittest
import zlib

import harness as h

GREY = (127, 127, 127)
GREEN_BOX = (10, 200, 30)
BLACK = (0, 0, 0)
DARK_RED = (10, 0, 0)
CORNER = (2, 2)
# Far below what a 20000 x 20000 picture would take; well above the program's own needs.
PEAK_RSS_LIMIT_KB = 300 * 1024


def bmp_claiming(width, height, bits=24, compression=0, palette=0):
    """A BMP header claiming width x height with (almost) no pixels behind it."""
    colours = b"\x00\x00\x00\x00" * palette
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0,
                       2835, 2835, palette, 0)
    return struct.pack("<2sIHHI", b"BM", offset + 4, 0, 0, offset) + info + colours + b"\0" * 4


def png_claiming(width, height):
    """A PNG signature and an IHDR (with a correct CRC) claiming width x height."""
    body = b"IHDR" + struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    ihdr = struct.pack(">I", 13) + body + struct.pack(">I", zlib.crc32(body))
    iend = struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND"))
    return b"\x89PNG\r\n\x1a\n" + ihdr + iend


def jpeg_claiming(width, height):
    """Start of image, a baseline frame header claiming width x height, end of image."""
    frame = struct.pack(">BHHB", 8, height, width, 3) + bytes(
        (1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1))
    return (b"\xff\xd8\xff\xc0" + struct.pack(">H", len(frame) + 2) + frame + b"\xff\xd9")


def picture_bytes():
    return h.SPINNER_PICTURE.bmp()


def wrong_signature():
    data = bytearray(picture_bytes())
    data[0:2] = b"XM"
    return bytes(data)


def make_directory(folder):
    os.mkdir(os.path.join(folder, "brelvo.bmp"))


def make_fifo(folder):
    os.mkfifo(os.path.join(folder, "brelvo.bmp"))


class Base(h.DesktopTestCase):
    def peak_rss_kb(self, run):
        with open("/proc/%d/status" % run.process.pid) as f:
            return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))

    def end_with_escape(self, run):
        peak = self.peak_rss_kb(run)
        self.assertLess(peak, PEAK_RSS_LIMIT_KB, "peak resident memory %d kB" % peak)
        return super().end_with_escape(run)


class BadPictures(Base):
    """Each picture is refused whole: the box shows alone and the log says why."""

    def test_refused_pictures_show_only_the_box(self):
        picture = r"brelvo\.bmp"
        companion = r"brelvo_a\.bmp"
        cases = [
            # name, brelvo.bmp content (None: made by `prepare`), other files, prepare,
            # a pattern the log must match (case-insensitive)
            ("empty", b"", {}, None, picture + r".*(empty|0 bytes|too short|truncat)"),
            ("truncated header", picture_bytes()[:30], {}, None,
             picture + r".*(truncat|short|incomplete|end|header)"),
            ("truncated pixels", picture_bytes()[:2000], {}, None,
             picture + r".*(truncat|short|incomplete|end|pixel|data)"),
            ("wrong signature", wrong_signature(), {}, None,
             picture + r".*(not a picture|signature|unknown|format|recogni)"),
            ("directory", None, {}, make_directory, picture + r".*director"),
            ("FIFO", None, {}, make_fifo, picture + r".*(fifo|not a regular file|regular)"),
            ("BMP claiming 20000 x 20000", bmp_claiming(20000, 20000), {}, None,
             picture + r".*(20000|limit|too large|too big)"),
            ("BMP claiming 100000 x 100000", bmp_claiming(100000, 100000), {}, None,
             picture + r".*(100000|limit|too large|too big)"),
            ("RLE4 claiming 100663425 x 64", bmp_claiming(100663425, 64, 4, 2, 16), {}, None,
             picture + r".*(100663425|limit|too large|too big)"),
            ("PNG claiming 100000 x 100000", png_claiming(100000, 100000), {}, None,
             picture + r".*(100000|limit|too large|too big)"),
            ("JPEG claiming 16000 x 16000", jpeg_claiming(16000, 16000), {}, None,
             picture + r".*(16000|limit|too large|too big)"),
            ("corrupt companion", picture_bytes(), {"brelvo_a.bmp": b"BM\x10\x00garbage"}, None,
             companion + r".*(truncat|short|broken|malformed|signature|header|cannot|not a)"),
            ("companion of the wrong size", picture_bytes(),
             {"brelvo_a.bmp": h.Blocks(10, 8, []).bmp()}, None,
             companion + r".*(size|differ|\d+ ?x ?\d+)"),
        ]
        for name, content, files, prepare, reason in cases:
            with self.subTest(name):
                run = self.start_run([], content, files, prepare)
                line = run.wait_for_log_line("(?i)" + reason)
                shot = run.wait_for_colour_at(*CORNER, GREY)
                self.assertEqual(shot.pixel(*h.CENTRE), shot.pack(GREY),
                                 "something drawn for a refused picture: %s" % line.group(0))
                self.end_with_escape(run)
                # The same file and reason, once, on standard error.
                told = run.stderr().splitlines()
                self.assertEqual(len(told), 1, run.describe())
                self.assertRegex(told[0], "(?i)^brelvo: .*" + reason)


class BadCommandLines(Base):
    """Command lines that are not the seven numbers still give a running program."""

    def test_odd_command_lines_still_run(self):
        long_garbage = "x" * 100_000
        long_number = "0." + "0" * 100_000 + "4"
        cases = [
            # name, arguments, colour at the corner, colour at the centre
            ("only garbage", ["garbage", "!", "%s%n"], BLACK, BLACK),  # all 0: scale 0, black box
            # Reading stops at the first thing that is not a number: the rest are 0.
            ("garbage after two numbers", ["0.4", "10", "garbage", "200"], DARK_RED, h.HUB),
            ("hex", ["0.4", "10", "0x10", "200"], DARK_RED, h.HUB),
            ("inf and nan", ["0.4", "10", "inf", "nan"], DARK_RED, h.HUB),
            # The whole area samples the picture's centre, which is the hub.
            ("scale 1e300", ["1e300", "10", "200", "30"], h.HUB, h.HUB),
            ("scale -1e300", ["-1e300", "10", "200", "30"], h.HUB, h.HUB),
            ("scale 1e-320", ["1e-320", "10", "200", "30"], GREEN_BOX, GREEN_BOX),
            ("colours 1e300 -1e300 1e-320", ["0.4", "1e300", "-1e300", "1e-320"], BLACK, h.HUB),
            ("steps 1e300", ["0.4", "10", "200", "30", "1e300", "1e300"], GREEN_BOX, h.HUB),
            ("100 kB of text after the numbers",
             ["0.4", "10", "200", "30", "0.01", "1", "0", long_garbage], GREEN_BOX, h.HUB),
            ("a 100 kB number", [long_number, "10", "200", "30"], GREEN_BOX, GREEN_BOX),
        ]
        for name, args, corner, centre in cases:
            with self.subTest(name):
                run = self.start_run(args)
                run.wait_for_shot(
                    lambda s: s.pixel(*CORNER) == s.pack(corner)
                    and s.pixel(*h.CENTRE) == s.pack(centre),
                    "%r at the corner and %r at the centre" % (corner, centre))
                self.end_with_escape(run)


if __name__ == "__main__":
    unittest.main()
