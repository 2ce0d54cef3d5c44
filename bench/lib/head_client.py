"""HeadClient: HEAD requests over a few keep-alive connections in a thread, beside a wrk load
(wrk's parser waits for the body a HEAD answer announces, so wrk cannot send them)."""

import collections
import socket
import threading


class HeadClient:
    """Sends HEAD for each of paths in turn over connections keep-alive connections until Stop;
    counts the statuses and the connection errors."""

    def __init__(self, port, paths, connections=4):
        self.statuses = collections.Counter()
        self.errors = 0
        self.stop_ = threading.Event()
        self.threads_ = [threading.Thread(target=self._Run, args=(port, paths), daemon=True)
                         for _ in range(connections)]
        for thread in self.threads_:
            thread.start()

    def _Run(self, port, paths):
        requests = [f"HEAD {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
                    for path in paths]
        conn = None
        turn = 0
        while not self.stop_.is_set():
            try:
                if conn is None:
                    conn = socket.create_connection(("127.0.0.1", port), timeout=5)
                conn.sendall(requests[turn % len(requests)])
                turn += 1
                head = b""
                while b"\r\n\r\n" not in head:
                    chunk = conn.recv(4096)
                    if not chunk:
                        raise OSError("closed before the end of the head")
                    head += chunk
                if not head.endswith(b"\r\n\r\n"):
                    raise OSError("bytes after the head of a HEAD answer")
                self.statuses[int(head.split(b" ", 2)[1])] += 1
            except (OSError, ValueError, IndexError):
                self.errors += 1
                if conn:
                    conn.close()
                conn = None
        if conn:
            conn.close()

    def Stop(self):
        self.stop_.set()
        for thread in self.threads_:
            thread.join(timeout=10)
