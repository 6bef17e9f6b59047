"""Dates across the boundary: naive local datetimes, as the objects keep them."""

import datetime
import email.utils
import time
import unittest

import corvelin
from corvelin import _variant
from tests import support

# Zones written out as POSIX rules, so that no zone database is needed: central European
# daylight saving, and a fixed half-hour offset.
DAYLIGHT_ZONE = "CET-1CEST,M3.5.0,M10.5.0/3"
FIXED_ZONE = "IST-5:30"
UTC = datetime.timezone.utc


def setUpModule():
    support.register_component()


class AutomationDateTest(unittest.TestCase):
    def test_known_automation_dates(self):
        cases = [
            ("day zero", datetime.datetime(1899, 12, 30), 0.0),
            ("first of 1900", datetime.datetime(1900, 1, 1), 2.0),
            ("fraction forward before day zero", datetime.datetime(1899, 12, 29, 6), -1.25),
            ("leap day noon", datetime.datetime(2024, 2, 29, 12), 45351.5),
            ("past 32-bit seconds", datetime.datetime(2038, 1, 19, 18), 50424.75),
        ]
        for name, moment, number in cases:
            with self.subTest(name):
                self.assertEqual(_variant.date_to_variant_time(moment), number)
                self.assertEqual(_variant.variant_time_to_date(number), moment)

    def test_values_outside_the_range_raise(self):
        with self.assertRaises(ValueError):
            _variant.date_to_variant_time(datetime.datetime(99, 12, 31))
        for number in (float("nan"), float("inf"), 3e6):
            with self.subTest(number):
                with self.assertRaises(ValueError):
                    _variant.variant_time_to_date(number)


class MessageDateTest(unittest.TestCase):
    def setUp(self):
        self.msg = corvelin.Dispatch("Corvelin.Message")
        self.addCleanup(corvelin.release, self.msg)

    def in_zone(self, rule):
        zone = support.local_time_zone(rule)
        zone.__enter__()
        self.addCleanup(zone.__exit__, None, None, None)

    def header_date(self):
        for line in self.msg.GetHeader().split("\r\n"):
            if line.startswith("Date: "):
                return email.utils.parsedate_to_datetime(line[len("Date: ") :])
        self.fail("no Date line")

    MOMENTS = [
        ("local epoch", datetime.datetime(1970, 1, 1, 5, 30)),
        ("winter", datetime.datetime(2024, 1, 15, 9, 30, 5)),
        ("summer", datetime.datetime(2024, 7, 1, 12)),
        ("leap day", datetime.datetime(2024, 2, 29, 23, 59, 59)),
        ("past 32-bit seconds", datetime.datetime(2040, 6, 1, 8, 15)),
    ]

    def test_local_times_round_trip(self):
        self.in_zone(DAYLIGHT_ZONE)
        for name, moment in self.MOMENTS:
            with self.subTest(name):
                self.msg.Date = moment
                self.assertEqual(self.msg.Date, moment)

    def test_the_header_carries_the_instant_the_local_time_means(self):
        # The header's zone is the offset in force now, whatever the date (as the message
        # writes it), so a zone without daylight saving keeps this independent of the day.
        self.in_zone(FIXED_ZONE)
        for name, moment in self.MOMENTS:
            with self.subTest(name):
                self.msg.Date = moment
                sent = self.header_date()
                self.assertEqual(sent.timestamp(), time.mktime(moment.timetuple()))
                self.assertEqual(sent.strftime("%z"), "+0530")

    def test_aware_datetimes_and_dates_become_local_time(self):
        self.in_zone(DAYLIGHT_ZONE)
        self.msg.Date = datetime.datetime(2024, 7, 1, 10, 0, tzinfo=UTC)
        self.assertEqual(self.msg.Date, datetime.datetime(2024, 7, 1, 12, 0))
        self.msg.Date = datetime.datetime(2024, 1, 1, 10, 0, tzinfo=UTC)
        self.assertEqual(self.msg.Date, datetime.datetime(2024, 1, 1, 11, 0))
        self.msg.Date = datetime.date(2024, 12, 24)
        self.assertEqual(self.msg.Date, datetime.datetime(2024, 12, 24))

    def test_times_are_rounded_to_the_second(self):
        cases = [
            (
                "down",
                datetime.datetime(2024, 5, 6, 7, 8, 9, 499999),
                datetime.datetime(2024, 5, 6, 7, 8, 9),
            ),
            (
                "up over midnight",
                datetime.datetime(2024, 2, 29, 23, 59, 59, 500000),
                datetime.datetime(2024, 3, 1),
            ),
        ]
        for name, moment, stored in cases:
            with self.subTest(name):
                self.msg.Date = moment
                self.assertEqual(self.msg.Date, stored)


if __name__ == "__main__":
    unittest.main()
