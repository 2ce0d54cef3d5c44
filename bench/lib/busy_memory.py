"""BusyMemory: the resident memory a server holds while wrk keeps its connections busy."""

import os
import statistics
import threading

from resources import Measure

kSampleSeconds = 0.2


def ProcessTree(pid):
    """The process and its children (nginx's workers), by pid."""
    children = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as listing:
                children += [int(child) for child in listing.read().split()]
    except OSError:
        pass
    return [pid] + children


def TreeRssKib(pid):
    """VmRSS of the process and its children, added up, in KiB."""
    total = 0
    for member in ProcessTree(pid):
        try:
            total += Measure(member).rss_kib
        except OSError:
            pass  # ended between the listing and the read
    return total


class BusyMemory:
    """Samples the tree's VmRSS while a measurement runs: started before it, stopped after.
    KibPerConnection is the median of the samples taken in the middle half of the run, minus the
    figure before it, divided by the connections."""

    def __init__(self, pid, connections):
        self.pid_ = pid
        self.connections_ = connections
        self.idle_kib = TreeRssKib(pid)
        self.samples_ = []
        self.done_ = threading.Event()
        self.thread_ = threading.Thread(target=self._Sample, daemon=True)
        self.thread_.start()

    def _Sample(self):
        while not self.done_.wait(kSampleSeconds):
            self.samples_.append(TreeRssKib(self.pid_))

    def Stop(self):
        """Ends the sampling and returns the KiB per busy connection (nan without samples)."""
        self.done_.set()
        self.thread_.join()
        quarter = len(self.samples_) // 4
        middle = self.samples_[quarter:len(self.samples_) - quarter] or self.samples_
        if not middle:
            return float("nan")
        return (statistics.median(middle) - self.idle_kib) / self.connections_
