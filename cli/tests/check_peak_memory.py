"""Peak memory of the runner does not grow with --repeat.

Usage: check_peak_memory.py PEAK_MEMORY RUNNER (PEAK_MEMORY: peak_memory.cpp)

Runs the runner with --per-call at 65535 loops for 2 runs and for 40 runs,
each a process of its own, and compares their maximum resident sets: each
run's 65535 pass times (512 KiB) must be let go once they are pooled.
"""
import os
import subprocess
import sys

PEAK_MEMORY = None

ALLOWED_GROWTH_KIB = 4096


def peak_kib(runner, repeat):
    env = dict(os.environ, KORVAN_SIM_LATENCY="none", LC_ALL="C")
    measured = subprocess.run([PEAK_MEMORY, runner, "--test", "cbDACDirect1", "--per-call",
                               "--loops", "65535", "--repeat", str(repeat)],
                              env=env, capture_output=True, text=True)
    if measured.returncode != 0:
        sys.exit(f"the runner ended with status {measured.returncode}: {measured.stderr}")
    return int(measured.stdout)


def main():
    global PEAK_MEMORY
    PEAK_MEMORY, runner = sys.argv[1], sys.argv[2]
    two = peak_kib(runner, 2)
    forty = peak_kib(runner, 40)
    print(f"peak memory: {two} KiB for 2 runs, {forty} KiB for 40 runs")
    if forty - two > ALLOWED_GROWTH_KIB:
        sys.exit(f"38 more runs took {forty - two} KiB more (at most {ALLOWED_GROWTH_KIB})")


main()
