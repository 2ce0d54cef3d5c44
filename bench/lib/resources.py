"""Resources: a server's resident memory and open descriptors, and the wait for their return."""

import dataclasses
import os
import time


@dataclasses.dataclass
class Resources:
    """VmRSS in KiB and the number of open descriptors of one process."""
    rss_kib: int
    fds: int


def Measure(pid):
    """Reads VmRSS from /proc/PID/status and counts /proc/PID/fd."""
    rss = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return Resources(rss, len(os.listdir(f"/proc/{pid}/fd")))


@dataclasses.dataclass
class Tolerance:
    """How far above the baseline the figures may stay: descriptors by count, memory by the larger
    of a share and an absolute amount (the allocator keeps some freed memory for reuse)."""
    fds: int = 2
    rss_share: float = 0.10
    rss_kib: int = 4096

    def Within(self, baseline, now):
        rss_room = max(int(baseline.rss_kib * self.rss_share), self.rss_kib)
        return now.fds <= baseline.fds + self.fds and now.rss_kib <= baseline.rss_kib + rss_room

    def Describe(self):
        return (f"descriptors +{self.fds}, VmRSS +max({self.rss_share:.0%}, "
                f"{self.rss_kib // 1024} MiB)")


def WaitForBaseline(pid, baseline, tolerance, seconds):
    """Polls the process until its figures are within tolerance of baseline or seconds pass;
    returns the last figures, whether they were within, and the seconds waited."""
    began = time.monotonic()
    while True:
        now = Measure(pid)
        waited = time.monotonic() - began
        if tolerance.Within(baseline, now) or waited >= seconds:
            return now, tolerance.Within(baseline, now), waited
        time.sleep(0.25)


def DescriptorTargets(pid):
    """What each open descriptor of the process refers to (socket:[inode], a path, ...)."""
    targets = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets[int(fd)] = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            pass
    return targets
