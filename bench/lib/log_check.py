"""LogCheck: what a server wrote to its logs during one measurement, then the logs emptied."""

import collections
import os
import re

# Our request lines; every other line on standard output is worth a look.
kOurStatus = re.compile(rb"\] Completed (\d{3}) ")
kOurRoutine = (b"] Started ", b"] Completed ", b"] [Static] Serving ", b"] listening on ")
# nginx's combined format: ... "GET /path HTTP/1.1" 200 1234 ...
kNginxStatus = re.compile(rb'" (\d{3}) \d+ "')
# The standard log's "2006/01/02 15:04:05 " prefix, dropped so that repeated messages group.
kTimePrefix = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d(\.\d+)? ")


class LogCheck:
    """Collects, over several measurements, the statuses a server logged and its unusual lines."""

    def __init__(self):
        self.statuses = collections.Counter()
        self.unusual = collections.Counter()

    def Take(self, status_paths, status_pattern, routine, message_paths):
        """Reads and empties the logs: status_paths hold one request line per answer (lines
        starting with routine are expected there), message_paths hold only unusual lines."""
        for path in status_paths:
            data = _ReadAndEmpty(path)
            self.statuses.update(int(code) for code in status_pattern.findall(data))
            # Counting is fast; the lines are only read one by one when some are not routine.
            if routine and data.count(b"\n") != sum(data.count(marker) for marker in routine):
                for line in data.splitlines():
                    if not any(marker in line[:40] for marker in routine):
                        self._Note(path, line)
        for path in message_paths:
            for line in _ReadAndEmpty(path).splitlines():
                self._Note(path, line)

    def _Note(self, path, line):
        text = kTimePrefix.sub("", line.decode("utf-8", "replace")).strip()
        if text:
            self.unusual[f"{os.path.basename(path)}: {text[:160]}"] += 1


def _ReadAndEmpty(path):
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as log:
        data = log.read()
    os.truncate(path, 0)
    return data
