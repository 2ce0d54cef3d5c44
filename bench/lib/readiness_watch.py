"""ReadinessWatch: each instance's readiness route asked directly, not through nginx, while a
drill runs; what a balancer polling it would have seen."""

import threading
import time

from fetch import Fetch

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
        self.ports_ = ports
        self.path_ = path
        self.changes = []
        self.stop_ = threading.Event()
        self.workers_ = []
        self.lock_ = threading.Lock()

    def Start(self):
        for port in self.ports_:
            worker = threading.Thread(target=self._Ask, args=(port,), daemon=True)
            worker.start()
            self.workers_.append(worker)

    def Stop(self):
        self.stop_.set()
        for worker in self.workers_:
            worker.join()
        self.changes.sort()

    def _Ask(self, port):
        last = None
        while not self.stop_.is_set():
            asked_at = time.monotonic()
            status = Fetch(port, self.path_, timeout=kAskTimeout).status
            if status != last:
                with self.lock_:
                    self.changes.append((asked_at, time.monotonic(), port, status))
                last = status
            self.stop_.wait(max(0.0, kAskEvery - (time.monotonic() - asked_at)))
