"""Automation strings of any length come back whole: one of 2 GiB and more is read without its
length passing through a C int, where it would turn negative."""

import ctypes
import mmap
import struct
import unittest

from corvelin import _runtime


class LongStringTest(unittest.TestCase):
    def test_a_string_of_more_than_two_gibibytes_reads_whole(self):
        units = (1 << 30) + 1  # 2 GiB and 2 bytes of UTF-16
        # The length prefix, the text and its terminator. Private anonymous pages read as zeros
        # and take memory only where they are written, so only the decoded text (1 GiB of
        # one-byte characters) costs any.
        area = mmap.mmap(-1, 4 + 2 * units + 2, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
        try:
            area[0:4] = struct.pack("<I", 2 * units)
            area[4:6] = "A".encode("utf-16-le")
            area[2 * units + 2 : 2 * units + 4] = "Z".encode("utf-16-le")
            anchor = ctypes.c_char.from_buffer(area)
            try:
                text = _runtime.read_bstr(ctypes.addressof(anchor) + 4)
            finally:
                del anchor
            self.assertEqual(len(text), units)
            self.assertEqual((text[0], text[1], text[-1]), ("A", "\0", "Z"))
            del text
        finally:
            area.close()


if __name__ == "__main__":
    unittest.main()
