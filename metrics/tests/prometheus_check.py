#!/usr/bin/env python3
"""The runner's metrics file read by the Prometheus tools themselves.

  prometheus_check.py check RUNNER LIBRARY   promtool check metrics on the
      file of --all --per-call and of --against, each must report nothing
  prometheus_check.py rules TESTS_FILE       promtool test rules
  prometheus_check.py end-to-end RUNNER      node_exporter's textfile
      collector and a Pushgateway, each scraped by a Prometheus server; the
      test reads back through its HTTP API each test's figures and the
      histogram's median

Every server listens on 127.0.0.1 only, on a port free when it was asked
for, with its configuration and storage in a temporary folder; each is
bounded in time (it dies with this script, and every wait has a time-out)
and stopped whatever happens. A tool that is not installed fails the test
in CI (CI=true) and skips it elsewhere (exit status 77, with the reason).
"""
import ctypes
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIPPED = 77
PREFIX = "ostrel_speedtest_"
PACKAGES = {
    "promtool": "prometheus",
    "prometheus": "prometheus",
    "prometheus-node-exporter": "prometheus-node-exporter",
    "prometheus-pushgateway": "prometheus-pushgateway",
    "curl": "curl",
}


class Failure(Exception):
    pass


def tools(*names):
    """The path of each tool, or the end of the test when one is missing."""
    found = {name: shutil.which(name, path="/usr/bin:/usr/sbin:/bin") for name in names}
    missing = sorted({PACKAGES[name] for name, path in found.items() if path is None})
    if missing:
        message = ("not installed: " + ", ".join(missing) +
                   " (Debian packages; scripts/install-deps installs them)")
        if os.environ.get("CI") == "true":
            print("FAILED: " + message, file=sys.stderr)
            sys.exit(1)
        print("SKIPPED: " + message, file=sys.stderr)
        sys.exit(SKIPPED)
    return found


def run(command, timeout=120, **kwargs):
    completed = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                               **kwargs)
    if completed.returncode != 0:
        raise Failure(f"{command[0]} ended with status {completed.returncode}:\n"
                      f"{completed.stdout}{completed.stderr}")
    return completed


def runner_environment():
    environment = dict(os.environ, LC_ALL="C")
    environment.pop("KORVAN_SIM_TRACE", None)
    return environment


# --- promtool check metrics ---------------------------------------------

def check(runner, library):
    promtool = tools("promtool")["promtool"]
    with tempfile.TemporaryDirectory(prefix="ostrel-metrics-") as folder:
        files = {
            "--all --per-call": ["--all", "--per-call", "--loops", "5", "--repeat", "4"],
            "--against": ["--against", library, "--test", "cbDACDirect1", "--test", "cbDIO_ReadAll1",
                          "--per-call", "--loops", "5", "--repeat", "4"],
        }
        environment = dict(runner_environment(), KORVAN_SIM_LATENCY="none")
        for name, arguments in files.items():
            file = os.path.join(folder, "run.prom")
            run([runner, *arguments, "--export-metrics", file], env=environment)
            with open(file, "rb") as text:
                checked = subprocess.run([promtool, "check", "metrics"], stdin=text,
                                         capture_output=True, text=True, timeout=60)
            said = checked.stdout + checked.stderr
            if checked.returncode != 0 or said:
                raise Failure(f"promtool check metrics on the file of {name} (status "
                              f"{checked.returncode}):\n{said}")
            print(f"ok: promtool check metrics reports nothing on the file of {name}")


def rules(tests_file):
    promtool = tools("promtool")["promtool"]
    print(run([promtool, "test", "rules", tests_file]).stdout, end="")


# --- servers --------------------------------------------------------------

def die_with_parent():
    """In the child before it runs: killed when this script ends, however."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def http(url, data=None, method=None, timeout=5):
    request = urllib.request.Request(url, data=data, method=method)
    with urllib.request.urlopen(request, timeout=timeout) as response:
        return response.status, response.read().decode()


def wait_for(what, ready, timeout, process=None):
    """Calls ready() until it returns something true, for `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            raise Failure(f"{what}: ended with status {process.returncode}")
        try:
            result = ready()
            if result:
                return result
        except (OSError, ValueError):
            pass
        time.sleep(0.2)
    raise Failure(f"{what}: not within {timeout} s")


class Servers:
    """The servers started by the test, stopped when it leaves."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def start(self, name, command_of_port, ready_path):
        for attempt in range(3):  # the free port may be taken meanwhile
            port = free_port()
            log = open(os.path.join(self.folder, f"{name}.log"), "w")
            process = subprocess.Popen(command_of_port(port), stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
            self.processes.append((name, process, log))
            try:
                wait_for(f"{name} on 127.0.0.1:{port}",
                         lambda: http(f"http://127.0.0.1:{port}{ready_path}")[0] == 200, 20,
                         process)
                return port
            except Failure:
                if process.poll() is None or attempt == 2:
                    raise
        raise AssertionError("unreachable")

    def stop(self):
        for name, process, log in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
            log.close()

    def logs(self):
        text = ""
        for name, _, log in self.processes:
            with open(log.name) as read:
                text += f"--- {name}\n{read.read()[-3000:]}"
        return text


# --- end to end -----------------------------------------------------------

def runner_figures(summary, export):
    """Per test: the runner's median average (s), its errors, its runs (from
    the JSON export) and its pooled per-call median (s, the summary's)."""
    entries = [e for e in export["benchmarks"] if e["run_type"] == "iteration"]
    figures = {}
    for name in dict.fromkeys(e["name"] for e in entries):
        runs = [e for e in entries if e["name"] == name]
        averages = sorted(e["real_time"] for e in runs)  # microseconds
        middle = len(averages) // 2
        median = (averages[middle] if len(averages) % 2 else
                  (averages[middle - 1] + averages[middle]) / 2)
        errors = 0
        for e in runs:
            errors |= e["errors"]
        figures[name] = {"average": median / 1e6, "errors": errors, "runs": len(runs)}
    test = None
    for line in summary.splitlines():
        if match := re.match(r"^(cb\w+): median ", line):
            test = match.group(1)
        elif (match := re.match(r"^per call: .*median ([0-9.e+-]+) ms", line)) and test:
            figures[test]["pooled_median"] = float(match.group(1)) / 1e3
    return figures


def exact_medians(calls_file):
    """Per test: the exact median of every timed call, from the calls file (s)."""
    durations = {}
    with open(calls_file) as rows:
        header = rows.readline().strip().split(",")
        test_at, duration_at = header.index("test"), header.index("duration_us")
        for row in rows:
            fields = row.strip().split(",")
            durations.setdefault(fields[test_at], []).append(float(fields[duration_at]))
    medians = {}
    for test, values in durations.items():
        values.sort()
        middle = len(values) // 2
        medians[test] = (values[middle] if len(values) % 2 else
                         (values[middle - 1] + values[middle]) / 2) / 1e6
    return medians


def bucket_of(seconds, bounds):
    """The index of the bucket holding `seconds` (bounds ascending, +Inf last)."""
    for index, bound in enumerate(bounds):
        if seconds <= bound:
            return index
    return len(bounds)


class Prometheus:
    def __init__(self, port):
        self.url = f"http://127.0.0.1:{port}"

    def query(self, expression):
        status, body = http(f"{self.url}/api/v1/query?" +
                            urllib.parse.urlencode({"query": expression}))
        answer = json.loads(body)
        if status != 200 or answer.get("status") != "success":
            raise Failure(f"query {expression}: {body}")
        return answer["data"]["result"]

    def by_test(self, expression):
        return {r["metric"]["test"]: float(r["value"][1]) for r in self.query(expression)}


def check_scraped(prometheus, selector, figures, medians, bounds, source):
    """Each test's gauges as the runner gave them, and the histogram's median
    within one bucket of the runner's pooled median."""
    def near(a, b):
        return math.isclose(a, b, rel_tol=1e-9, abs_tol=0)

    averages = prometheus.by_test(f"{PREFIX}call_average_seconds{selector}")
    errors = prometheus.by_test(f"{PREFIX}errors{selector}")
    runs = prometheus.by_test(f"{PREFIX}runs_total{selector}")
    quantiles = prometheus.by_test(
        f"histogram_quantile(0.5, {PREFIX}call_duration_seconds_bucket{selector})")
    if set(averages) != set(figures) or set(quantiles) != set(figures):
        raise Failure(f"{source}: tests {sorted(averages)} and {sorted(quantiles)}, "
                      f"the runner's {sorted(figures)}")
    worst = 0.0
    for test, figure in figures.items():
        if not near(averages[test], figure["average"]):
            raise Failure(f"{source}: {test} average {averages[test]}, the runner's "
                          f"{figure['average']}")
        if errors[test] != figure["errors"] or runs[test] != figure["runs"]:
            raise Failure(f"{source}: {test} errors {errors[test]} runs {runs[test]}, the "
                          f"runner's {figure['errors']} and {figure['runs']}")
        estimate, pooled = quantiles[test], figure["pooled_median"]
        if abs(bucket_of(estimate, bounds) - bucket_of(pooled, bounds)) > 1:
            raise Failure(f"{source}: {test} histogram_quantile(0.5) {estimate}, more than "
                          f"one bucket from the runner's pooled median {pooled}")
        error = (estimate - medians[test]) / medians[test]
        worst = max(worst, abs(error))
        if source == "textfile collector":
            print(f"  {test:16} exact median {medians[test] * 1e6:9.3f} us, "
                  f"histogram_quantile {estimate * 1e6:9.3f} us, error {error * 100:+7.3f}%")
    print(f"ok: {source}: every test's gauges are the runner's, its histogram's median "
          f"within one bucket of the runner's (largest error against the exact median "
          f"{worst * 100:.3f}%)")


def end_to_end(runner):
    found = tools("prometheus", "prometheus-node-exporter", "prometheus-pushgateway", "curl")
    started = time.time()
    with tempfile.TemporaryDirectory(prefix="ostrel-metrics-") as folder:
        textfiles = os.path.join(folder, "textfile")
        os.mkdir(textfiles)
        metrics = os.path.join(textfiles, "ostrel-speedtest.prom")
        export = os.path.join(folder, "run.json")
        calls = os.path.join(folder, "calls.csv")
        ran = run([runner, "--all", "--per-call", "--loops", "200", "--repeat", "2",
                   "--export-metrics", metrics, "--export-json", export,
                   "--export-calls", calls], env=runner_environment(), timeout=180)
        before = time.time()
        with open(export) as text:
            exported = json.load(text)
        figures = runner_figures(ran.stdout, exported)
        medians = exact_medians(calls)
        with open(metrics) as text:
            bounds = sorted({float(b) for b in re.findall(r'le="([0-9.]+)"', text.read())})
        bounds.append(math.inf)

        servers = Servers(folder)

        def stop(signum, _):
            servers.stop()
            sys.exit(128 + signum)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, stop)
        try:
            exporter = servers.start("node_exporter", lambda port: [
                found["prometheus-node-exporter"], f"--web.listen-address=127.0.0.1:{port}",
                "--collector.disable-defaults", "--collector.textfile",
                f"--collector.textfile.directory={textfiles}"], "/metrics")
            gateway = servers.start("pushgateway", lambda port: [
                found["prometheus-pushgateway"], f"--web.listen-address=127.0.0.1:{port}"],
                "/-/ready")
            configuration = os.path.join(folder, "prometheus.yml")
            with open(configuration, "w") as text:
                text.write(f"""global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: textfile
    static_configs: [{{targets: ['127.0.0.1:{exporter}']}}]
  - job_name: pushgateway
    honor_labels: true
    static_configs: [{{targets: ['127.0.0.1:{gateway}']}}]
""")
            server = Prometheus(servers.start("prometheus", lambda port: [
                found["prometheus"], f"--config.file={configuration}",
                f"--storage.tsdb.path={os.path.join(folder, 'data')}",
                f"--web.listen-address=127.0.0.1:{port}"], "/-/ready"))

            # The Pushgateway takes the file as the manual shows.
            run([found["curl"], "--silent", "--show-error", "--fail", "--max-time", "10",
                 "-X", "PUT", "--data-binary", f"@{metrics}",
                 f"http://127.0.0.1:{gateway}/metrics/job/ostrel_speedtest/instance/bench-1"])

            sources = {
                "textfile collector": '{job="textfile"}',
                "Pushgateway": '{job="ostrel_speedtest",instance="bench-1"}',
            }
            for source, selector in sources.items():
                wait_for(f"a scrape of the {source}",
                         lambda: server.query(f"{PREFIX}call_duration_seconds_count{selector}"),
                         30)
                check_scraped(server, selector, figures, medians, bounds, source)
                info = server.query(f"{PREFIX}info{selector}")
                library = exported["context"]["device_libraries"][0]
                labels = info[0]["metric"] if len(info) == 1 else {}
                if (labels.get("sha256") != library["sha256"] or not library["sha256"] or
                        labels.get("library") != os.path.basename(library["path"]) or
                        labels.get("loop_count") != "200"):
                    raise Failure(f"{source}: info {info}, the export's library {library}")
                ended = server.query(f"{PREFIX}last_run_timestamp_seconds{selector}")
                if not started <= float(ended[0]["value"][1]) <= before:
                    raise Failure(f"{source}: the run ended at {ended}, not between "
                                  f"{started} and {before}")
        except Failure:
            print(servers.logs(), file=sys.stderr)
            raise
        finally:
            servers.stop()
    print(f"ok: end to end in {time.time() - started:.1f} s")


def main():
    mode, *arguments = sys.argv[1:]
    try:
        {"check": check, "rules": rules, "end-to-end": end_to_end}[mode](*arguments)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
