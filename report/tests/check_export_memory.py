"""The exports do not hold their text in memory.

Usage: check_export_memory.py RUNNER

Runs the runner with --per-call --loops 1 --repeat 2000 on every test but
the paused one (a few seconds), without an export and with each of
--export-json and --export-csv, each a process of its own, and compares
their maximum resident sets. Written as a stream, an export keeps a few
figures per test per run (under 0.5 MiB here) and one piece of 64 KiB; held
whole it would take the file's size several times over (the JSON file is
12 MiB).
"""
import os
import subprocess
import sys
import tempfile

REPEAT = 2000
ALLOWED_GROWTH_KIB = 2048


def tests(runner):
    listed = subprocess.run([runner, "--list"], check=True, capture_output=True, text=True)
    names = [line.split()[0] for line in listed.stdout.splitlines() if line.strip()]
    arguments = []
    for name in names:
        if name != "cbFWPCustomer":  # 1 ms pauses
            arguments += ["--test", name]
    return arguments


def peak_kib(runner, arguments):
    env = dict(os.environ, KORVAN_SIM_LATENCY="none", LC_ALL="C")
    process = subprocess.Popen(
        [runner, "--per-call", "--loops", "1", "--repeat", str(REPEAT)] + arguments,
        stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the runner ended with status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


def main():
    runner = sys.argv[1]
    chosen = tests(runner)
    baseline = peak_kib(runner, chosen)
    print(f"peak memory without an export: {baseline} KiB")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for option, name in (("--export-json", "run.json"), ("--export-csv", "run.csv")):
            path = os.path.join(folder, name)
            peak = peak_kib(runner, chosen + [option, path])
            size_kib = os.path.getsize(path) // 1024
            print(f"peak memory with {option}: {peak} KiB ({size_kib} KiB file)")
            if peak - baseline > ALLOWED_GROWTH_KIB:
                failures.append(f"{option} took {peak - baseline} KiB more "
                                f"(at most {ALLOWED_GROWTH_KIB})")
    if failures:
        sys.exit("; ".join(failures))


main()
