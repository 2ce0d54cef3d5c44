"""WrkRun: one wrk measurement against a URL, read through report.lua."""

import dataclasses
import json
import os
import subprocess

kReportScript = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report.lua")


@dataclasses.dataclass
class WrkResult:
    """What one run measured: throughput, latency percentiles and failed requests."""
    requests_per_second: float
    p50_us: int
    p99_us: int
    errors: int  # connect, read, write and timeout errors plus answers other than 2xx/3xx
    error_detail: dict


def WrkRun(url, threads, connections, seconds, cpus=None):
    """Runs wrk for seconds and returns its WrkResult."""
    argv = ["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s",
            "--timeout", "5s", "-s", kReportScript, url]
    if cpus:
        argv = ["taskset", "-c", ",".join(str(cpu) for cpu in sorted(cpus))] + argv
    out = subprocess.run(argv, check=True, capture_output=True, text=True).stdout
    report = json.loads(out.strip().splitlines()[-1])
    return WrkResult(
        requests_per_second=report["requests"] / (report["duration_us"] / 1e6),
        p50_us=report["p50_us"], p99_us=report["p99_us"],
        errors=sum(report["errors"].values()), error_detail=report["errors"])
