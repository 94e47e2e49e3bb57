#!/usr/bin/env python3
"""Writes the seed inputs of each fuzz target into corpus/<target>/seed-*.

The seeds come from the suite's cases, the README's examples and the
runner's exports; the binary ones are laid out as each target's comment
says. Inputs that libFuzzer found are kept beside them as finding-*, and
the baseline's seed-runner-*.json are exports the runner wrote (on the
simulator, --per-call --repeat 3, and --against with --repeat 4), its
paths put under /usr. Run from anywhere: python3 fuzz/write-seeds.py
"""
from decimal import Decimal
from fractions import Fraction
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8", "surrogateescape")
    with open(os.path.join(folder, "seed-" + name), "wb") as file:
        file.write(data)


def nul_joined(pieces):
    return b"".join(p.encode("utf-8", "surrogateescape") + b"\0" for p in pieces)


def x87(value):
    """The ten bytes of the x87 extended value nearest to a decimal text."""
    if value in ("inf", "-inf", "nan"):
        significand = (1 << 63) | (1 << 62 if value == "nan" else 0)
        return struct.pack("<QH", significand, 0x7FFF | (0x8000 if value == "-inf" else 0))
    if isinstance(value, tuple):  # (significand, biased exponent)
        return struct.pack("<QH", *value)
    sign = 0x8000 if value.startswith("-") else 0
    number = abs(Fraction(Decimal(value)))
    if number == 0:
        return struct.pack("<QH", 0, sign)
    exponent = number.numerator.bit_length() - number.denominator.bit_length()
    while Fraction(2) ** exponent > number:
        exponent -= 1
    while Fraction(2) ** (exponent + 1) <= number:
        exponent += 1
    exponent = max(exponent, -16382)  # subnormal below
    significand = round(number / Fraction(2) ** (exponent - 63))
    if significand == 1 << 64:
        significand >>= 1
        exponent += 1
    biased = exponent + 16383 if significand >> 63 else 0
    return struct.pack("<QH", significand, biased | sign)


def text(value, most=255):
    data = value.encode("utf-8", "surrogateescape") if isinstance(value, str) else value
    data = data[:most]
    return bytes([len(data)]) + data


def time(value):
    return struct.pack("<d", value)


def ulps_above(value, units):
    for _ in range(units):
        value = math.nextafter(value, math.inf)
    return value


def loop_count():
    texts = ["25", "  25", "+25", "-25", "   -7", "0", "-0", "007", "00000000000000000000025",
             "2147483647", "+2147483647", "-2147483648", "$10", "x1f", "X1F", "0x10", "0X10",
             "  $10", "$0", "$a", "$00000001", "$7FFFFFFF", "0x80000000", "$FFFFFFFF", "",
             " ", "abc", "25 ", "2 5", "\t25", "25\n", "+", "-", "+-1", "1.0", "1e3",
             "2147483648", "-2147483649", "99999999999999999999", "$", "0x", "$123456789",
             "$000000001", "+$10", "-0x10", "$1G", "a\0b", "1000", "70000", "65536", "-1",
             "100"]
    for i, value in enumerate(texts):
        write("loop_count", "%02d" % i, value)


def format_average():
    # A separator byte, then the x87 value's ten bytes.
    values = ["2.198", "0.5", "1250", "12345.6", "12344.9", "20000", "0.0001", "0.00019999",
              "0.00009999", "0.000099994", "0.00001", "0.000012345", "1.5e20", "2.5e-300",
              "1.234e-4000", "-0.5", "-9999.5", "-1.00049", "-12345.6", "-0.00012345", "0",
              "-0", "inf", "-inf", "nan", "0.99995", "9999.5", "0.10005"]
    for i, value in enumerate(values):
        write("format_average", "%02d" % i, bytes([i % 3]) + x87(value))
    write("format_average", "largest", b"\0" + x87(((1 << 64) - 1, 0x7FFE)))
    write("format_average", "smallest-subnormal", b"\1" + x87((1, 0)))
    write("format_average", "smallest-normal", b"\2" + x87((1 << 63, 1)))


def terminal():
    texts = ["abc 12", "\x1b]0;owned\x07", "a\rb\nc\td", "a\0b", "a\\x1b", "a\x7f",
             "a\udcc2\udc9b2J", "\u00e9t\u00e9 \u20ac", "a\udcc2", "\udcc2\udcc2\udc85",
             "\\\\n\\x", "\x1b[31mred\x1b[0m"]
    for i, value in enumerate(texts):
        write("terminal", "%02d" % i, value)


def svg_text():
    texts = ["cbDACDirect1", "Time per call (10 runs)", "a < b & c > \"d\" 'e'",
             "&amp; &#0; ]]> <![CDATA[", "tab\there\nline\rreturn", "\x01\x1b[31m\x7f",
             "\u00e9t\u00e9 \u20ac \U0001F4C8", "\udcff\udcfe bad bytes \udcc0\udc80",
             "\uffff\ufffe", "\ud7ff\ue000\ufffd", "\udced\udca0\udc80 a surrogate",
             "1000 loops, libkorvan.so.1 (simulator, KORVAN_SIM_LATENCY=none), host, "
             "2026-01-01T00:00:00+00:00"]
    for i, value in enumerate(texts):
        write("svg_text", "%02d" % i, value)


def options():
    lines = [
        ["--all", "--loops", "100"],
        ["--test", "cbGetScanV", "--csa", "per-test", "--ad-buffer", "static"],
        ["--list"], ["--help"], ["-h"], ["--version"], [],
        ["--loops", "$10"], ["--loops", "70000"], ["--loops=--all"], ["--loops", "--all"],
        ["--loops", "-5"], ["--loops", " 25 "], ["--loops"], ["--loops", "abc"],
        ["--all", "--test", "cbC3Scan"], ["--all", "--", "cbC3Scan"], ["--", "--all"],
        ["--bogus=1"], ["--all=yes"], ["--csa", "Global"], ["--device", "+1"],
        ["--per-call", "--warmup", "65535", "--repeat=10000", "--device", "31"],
        ["--repeat", "10001"], ["--repeat=0"],
        ["--repeat=3", "--seed=18446744073709551615", "--interleave"],
        ["--seed", "18446744073709551616", "--interleave", "--repeat", "2"],
        ["--fail-if-slower", "2,5"], ["--fail-if-slower", "nan"],
        ["--compare", "base.json", "--fail-if-slower", "5"],
        ["--against", "b.so", "--repeat", "4", "--plot", "p.svg"],
        ["--against", "b.so", "--repeat", "8", "--test", "cbDACDirect1", "--fail-if-slower", "2"],
        ["--library", "old/libkorvan.so.1", "--against", "new/libkorvan.so.1", "--test",
         "cbDACDirect1", "--repeat", "8", "--export-json", "ab.json", "--fail-if-slower", "2"],
        ["--export-json", "-", "--export-csv", "-"], ["--export-json", "."],
        ["--export-json", "/dev/null", "--export-csv", "/dev/null"],
        ["--export-json", "same.out", "--export-csv", "./same.out"],
        ["--per-call", "--plot", "a.svg", "--plot-timeline", "./a.svg"],
        ["--plot", ".svg"], ["--plot", "p.txt"], ["--plot", "-"],
        ["--plot-timeline", "t.svg"], ["--export-calls", "calls.csv", "--per-call"],
        ["--all", "--loops", "1000", "--repeat", "10", "--per-call", "--export-json",
         "runs/night.json", "--export-csv", "runs/night.csv", "--plot", "runs/night.png",
         "--compare", "baseline.json", "--fail-if-slower", "5"],
        ["--test", "cbDACDirect1", "--loops", "\x1b[2J\r"],
        ["--interleave", "--help"], ["--bogus", "--help"],
    ]
    for i, arguments in enumerate(lines):
        write("options", "%02d" % i, nul_joined(arguments))


def baseline():
    exports = os.path.join(ROOT, "exports", "tests", "data")
    outputs = os.path.join(ROOT, "cli", "tests", "outputs", "data")
    for data, name in [(exports, "export-fixture.json"), (exports, "export-no-runs.json"),
                       (outputs, "not-json.json"), (outputs, "overflow.json"),
                       (outputs, "wrong-layout.json")]:
        with open(os.path.join(data, name), "rb") as file:
            write("baseline", name, file.read())
    entry = '{"name": "a", "real_time": %s, "time_unit": "%s"}'
    # Times out of range, refused since an earlier fuzzing pass found them.
    for name, value, unit in [("huge", "1.7e308", "us"), ("too-long", "1e13", "us"),
                              ("subnormal", "1e-320", "us"), ("too-short", "1e-13", "ms"),
                              ("seconds-huge", "1e305", "s"), ("negative", "-2.5", "ms"),
                              ("zero", "0", "ns"), ("longest", "1e12", "us"),
                              ("shortest", "1e-9", "us")]:
        write("baseline", "time-" + name, '{"benchmarks": [%s]}' % (entry % (value, unit)))
    write("baseline", "medians-at-the-ends",
          '{"benchmarks": [%s, %s, %s]}' % (entry % ("1e12", "us"), entry % ("1e12", "us"),
                                            entry % ("1e-9", "us")))
    write("baseline", "deep", "[" * 72)
    write("baseline", "aggregates",
          '{"benchmarks": [{"name": "a", "run_type": "iteration", "real_time": 3, '
          '"time_unit": "ms"}, {"name": "a_mean", "run_type": "aggregate", "real_time": 3, '
          '"time_unit": "ms"}, {"name": "b", "real_time": 7, "time_unit": "ns"}, '
          '{"name": "a", "real_time": 5, "time_unit": "ms"}]}')
    write("baseline", "repeated-key",
          '{"benchmarks": [], "benchmarks": [{"name": "x", "real_time": 1, '
          '"time_unit": "us"}]}')


def sim_settings():
    variables = ["KORVAN_SIM_DEVICES", "KORVAN_SIM_LATENCY", "KORVAN_SIM_STALL",
                 "KORVAN_SIM_DRIFT", "KORVAN_SIM_FAULT", "KORVAN_SIM_TRACE"]
    cases = [
        ["KORVAN_SIM_LATENCY=1ms\n"],
        ["# every call traced, in no time\nKORVAN_SIM_LATENCY=none\nKORVAN_SIM_TRACE=1\n"],
        ["\ufeffKORVAN_SIM_DEVICES = 2\r\n; note\r\nKORVAN_SIM_STALL=every:16ms,for:2ms\r\n"
         "KORVAN_SIM_DRIFT=5%/min\r\nKORVAN_SIM_FAULT=DACDirect@3,unplug@9\r\n"],
        ["KORVAN_SIM_LATENCY=fast\nKORVAN_SIM_TRACE\nKORVAN_SIM_TRACE=1\nKORVAN_SIM_TRACE=0\n"
         "OTHER=1\n"],
        ["", "2", "usb-full-speed", "every:16ms,for:2ms", "5%/min", "DACDirect@3,unplug@9", "1"],
        ["KORVAN_SIM_DEVICES=3\n", "33", "10001ms", "every:2ms,for:2ms", "1001%/min",
         "DACDirect@0", "2"],
        ["KORVAN_SIM_LATENCY=250us\n", "", "", "", "", "", "", "/lab/slow/korvan-sim.ini"],
        ["KORVAN_SIM_FAULT=Foo@1,\x1b[2J\n", "", "\x1b]0;x\x07", "", "", "DACDirect@1, unplug@2",
         "", "\x1bname\r.ini"],
        ["KORVAN_SIM_STALL=every:10000ms,for:9999ms\nKORVAN_SIM_LATENCY=10000ms\n"],
    ]
    for i, pieces in enumerate(cases):
        write("sim_settings", "%02d" % i, b"\0".join(p.encode("utf-8", "surrogateescape")
                                                     for p in pieces))
    assert len(variables) == 6


def fault_plan():
    texts = ["DACDirect@2,unplug@6", "DACDirect@3", "unplug@1",
             "GetDevices@1,KORVAN_CloseDevice@4,unplug@10,GenericVendorRead@2",
             "DACDirect@3,DACDirect@3,DACDirect@1,unplug@9,unplug@2",
             "DIO_ReadAll@18446744073709551615,unplug@18446744073709551615",
             "DACDirect@18446744073709551616", "DACDirect@0", "dacdirect@1", "DACDirect@1,",
             "ADC_CSA_GetFastScanV@1,ADC_CSA_GetFastScanV@2,ADC_CSA_GetFastScanV@4"]
    for i, value in enumerate(texts):
        write("fault_plan", "%02d" % i, value)


def plot_row(name, values):
    """A row: its name, a count of values, per value the time and its copies."""
    data = text(name) + bytes([(len(values) - 1) % 64])
    for value, copies in values:
        data += time(value) + bytes([copies - 1])
    return data


def plot_layout():
    heading = text("Time per call (3 runs)") + text("1000 loops, libkorvan.so.1, host, date") + \
        text("one call")
    cases = {
        "one-value": [("cbDACDirect1", [(0.125, 1)])],
        "usual": [("cbDACDirect1", [(0.125, 200), (0.25, 3), (2.0, 1)]),
                  ("cbC3Scan", [(1.0, 100), (1.001, 50)])],
        "equal-many": [("a", [(0.5, 256)] * 8)],
        # The axis of a near-flat range, whose tick loop once did not end.
        "near-flat": [("a", [(1e6, 1), (ulps_above(1e6, 3), 1)])],
        "near-flat-at-1": [("a", [(1.0, 1), (ulps_above(1.0, 5), 1)])],
        "tiny-nearly-equal": [("a", [(1e-300, 1), (ulps_above(1e-300, 2), 1)])],
        "subnormal": [("a", [(5e-324, 1), (1e-323, 1)])],
        "widest": [("a", [(0.0, 1), (1.7e308, 1)])],
        # Two middle values whose sum once overflowed the median.
        "largest-nearly-equal": [("a", [(1.7e308, 1), (ulps_above(1.7e308, 1), 1)])],
        "largest-twice": [("a", [(1.7976931348623157e308, 2)])],
        "logarithmic": [("a", [(0.001, 10), (1000.0, 1)]), ("b", [(1e-6, 1), (1e9, 1)])],
        "zero": [("a", [(0.0, 5)])],
    }
    for name, rows in cases.items():
        write("plot_layout", name, heading + b"".join(plot_row(*row) for row in rows))


def timeline_record(run, test, start, values):
    data = bytes([run - 1, test]) + time(start) + bytes([(len(values) - 1) % 64])
    for value, copies in values:
        data += time(value) + bytes([copies - 1])
    return data


def timeline_layout():
    subtitle = text("1000 loops, libkorvan.so.1, host, date")
    cases = {
        "one-call": [(1, 0, 0.0, [(0.125, 1)])],
        "usual": [(1, 0, 0.0, [(0.125, 200), (2.0, 1), (0.125, 200)]),
                  (1, 12, 60.0, [(1.0, 100)]), (2, 0, 200.0, [(0.125, 250), (2.5, 1)]),
                  (2, 12, 260.0, [(1.0, 100)])],
        "stall-every-16ms": [(1, 3, 0.0, [(0.125, 127), (2.0, 1)] * 30)],
        "near-flat": [(1, 0, 0.0, [(1e6, 1), (ulps_above(1e6, 3), 1)])],
        "subnormal": [(1, 0, 0.0, [(5e-324, 1), (1e-323, 1)])],
        "largest-twice": [(1, 0, 0.0, [(1.7e308, 2)])],
        "widest": [(1, 0, 0.0, [(0.0, 1), (1.7e308, 1)])],
        "late-start": [(1, 0, 1e300, [(0.5, 10)]), (2, 1, 1.7e308, [(0.5, 10)])],
        "equal-starts": [(run, test, 5.0, [(1.0, 3)]) for run in range(1, 9)
                         for test in range(0, 13, 4)],
        "zero": [(1, 0, 0.0, [(0.0, 256)])],
    }
    for name, records in cases.items():
        write("timeline_layout", name, subtitle + b"".join(timeline_record(*r) for r in records))


def main():
    for make in [loop_count, format_average, terminal, svg_text, options, baseline, sim_settings,
                 fault_plan, plot_layout, timeline_layout]:
        make()
    return 0


if __name__ == "__main__":
    sys.exit(main())
