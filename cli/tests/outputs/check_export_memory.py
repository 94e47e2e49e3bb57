"""The exports do not hold their text in memory.

Usage: check_export_memory.py PEAK_MEMORY RUNNER (PEAK_MEMORY: peak_memory.cpp)

Runs the runner with --per-call --loops 1 on every test but the paused one
(a few seconds), for 500 runs and for 2000, without an export and with each
of --export-json and --export-csv, each a process of its own, and compares
how much more each export takes at 2000 runs than at 500 with how much more
the runs alone take: written as a stream, an export takes one piece of
64 KiB and what it needs to write it, the same for any number of runs; held
whole it would take the file's size several times over (the JSON file is
12 MiB at 2000 runs). The difference of differences leaves out what an
export costs whatever its size, which the address sanitizer's allocator
makes large.
"""
import os
import subprocess
import sys
import tempfile

PEAK_MEMORY = None

REPEATS = (500, 2000)
ALLOWED_GROWTH_KIB = 2048


def tests(runner):
    listed = subprocess.run([runner, "--list"], check=True, capture_output=True, text=True)
    names = [line.split()[0] for line in listed.stdout.splitlines() if line.strip()]
    arguments = []
    for name in names:
        if name != "cbFWPCustomer":  # 1 ms pauses
            arguments += ["--test", name]
    return arguments


def peak_kib(runner, repeat, arguments):
    env = dict(os.environ, KORVAN_SIM_LATENCY="none", LC_ALL="C")
    measured = subprocess.run([PEAK_MEMORY, runner, "--per-call", "--loops", "1", "--repeat",
                               str(repeat)] + arguments,
                              env=env, capture_output=True, text=True)
    if measured.returncode != 0:
        sys.exit(f"the runner ended with status {measured.returncode}: {measured.stderr}")
    return int(measured.stdout)


def main():
    global PEAK_MEMORY
    PEAK_MEMORY, runner = sys.argv[1], sys.argv[2]
    chosen = tests(runner)
    fewer, more = REPEATS
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for option, name in ((None, None), ("--export-json", "run.json"),
                             ("--export-csv", "run.csv")):
            extra = [] if option is None else [option, os.path.join(folder, name)]
            peaks = [peak_kib(runner, repeat, chosen + extra) for repeat in REPEATS]
            growth = peaks[1] - peaks[0]
            print(f"peak memory {'without an export' if option is None else 'with ' + option}: "
                  f"{peaks[0]} KiB for {fewer} runs, {peaks[1]} KiB for {more}")
            if option is None:
                runs_growth = growth
            elif growth - runs_growth > ALLOWED_GROWTH_KIB:
                failures.append(f"{option} grew by {growth - runs_growth} KiB more than the runs "
                                f"from {fewer} to {more} runs (at most {ALLOWED_GROWTH_KIB})")
    if failures:
        sys.exit("; ".join(failures))


main()
