"""Peak memory of the runner does not grow with --repeat.

Usage: check_peak_memory.py RUNNER

Runs the runner with --per-call at 65535 loops for 2 runs and for 40 runs,
each a process of its own, and compares their maximum resident sets: each
run's 65535 pass times (512 KiB) must be let go once they are pooled.
"""
import os
import subprocess
import sys

ALLOWED_GROWTH_KIB = 4096


def peak_kib(runner, repeat):
    env = dict(os.environ, KORVAN_SIM_LATENCY="none", LC_ALL="C")
    process = subprocess.Popen(
        [runner, "--test", "cbDACDirect1", "--per-call", "--loops", "65535",
         "--repeat", str(repeat)],
        stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the runner ended with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


def main():
    runner = sys.argv[1]
    two = peak_kib(runner, 2)
    forty = peak_kib(runner, 40)
    print(f"peak memory: {two} KiB for 2 runs, {forty} KiB for 40 runs")
    if forty - two > ALLOWED_GROWTH_KIB:
        sys.exit(f"38 more runs took {forty - two} KiB more (at most {ALLOWED_GROWTH_KIB})")


main()
