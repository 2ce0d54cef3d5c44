"""ReadinessWatch: each instance's readiness route asked directly, not through nginx, while a
drill runs; what a balancer polling it would have seen."""

import threading
import time

from fetch import Fetch
from worker_threads import WorkerThreads

# How often each instance is asked, and how long an answer may take (the route answers within
# about a second either way).
kAskEvery = 0.2
kAskTimeout = 3.0


class ReadinessWatch:
    """Asks GET path of every port from Start() until Stop(); changes lists (asked, answered,
    port, status) each time an instance's answer changed, the first answer included (status 0:
    no answer). The two times (time.monotonic()) bracket the moment the instance decided: the
    route itself may wait a second, and a busy client process may send the request late."""

    def __init__(self, ports, path="/ready"):
        self.path_ = path
        self.changes = []
        self.workers_ = WorkerThreads(self._Ask, ports)
        self.lock_ = threading.Lock()

    def Start(self):
        self.workers_.Start()

    def Stop(self):
        self.workers_.Stop()
        self.changes.sort()

    def _Ask(self, port, stop):
        last = None
        while not stop.is_set():
            asked_at = time.monotonic()
            status = Fetch(port, self.path_, timeout=kAskTimeout).status
            if status != last:
                with self.lock_:
                    self.changes.append((asked_at, time.monotonic(), port, status))
                last = status
            stop.wait(max(0.0, kAskEvery - (time.monotonic() - asked_at)))
