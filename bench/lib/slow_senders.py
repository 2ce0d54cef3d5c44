"""SlowSenders: many connections that send a request head one byte at a time."""

import socket
import threading
import time

from idle_connections import _AwaitAnswers


class SlowSenders:
    """Opens count connections to 127.0.0.1:port; a thread then sends each of them the next byte
    of head (without its final blank line) every interval seconds, so the head stays incomplete
    for len(head) * interval seconds."""

    def __init__(self, port, count, head, interval):
        self.head_ = head
        self.sockets_ = [socket.create_connection(("127.0.0.1", port), timeout=10)
                         for _ in range(count)]
        self.sent_ = 0  # bytes of head each connection has sent
        self.failed = 0  # sends the server refused (connection reset or closed)
        self.stop_ = threading.Event()
        self.thread_ = threading.Thread(target=self._Run, args=(interval,), daemon=True)
        self.thread_.start()

    def __len__(self):
        return len(self.sockets_)

    @property
    def bytes_sent(self):
        return self.sent_

    def _Run(self, interval):
        while not self.stop_.is_set() and self.sent_ < len(self.head_):
            began = time.monotonic()
            byte = self.head_[self.sent_:self.sent_ + 1]
            for conn in self.sockets_:
                try:
                    conn.send(byte)
                except OSError:
                    self.failed += 1
            self.sent_ += 1
            self.stop_.wait(max(0.0, interval - (time.monotonic() - began)))

    def Finish(self, timeout=30.0):
        """Stops the trickle, sends the rest of the head and its blank line on every connection
        and returns how many were answered."""
        self.stop_.set()
        self.thread_.join()
        rest = self.head_[self.sent_:] + b"\r\n"
        for conn in self.sockets_:
            try:
                conn.sendall(rest)
            except OSError:
                self.failed += 1
            conn.setblocking(False)
        return _AwaitAnswers(list(self.sockets_), time.monotonic() + timeout)

    def Close(self):
        self.stop_.set()
        if self.thread_.is_alive():
            self.thread_.join()
        for conn in self.sockets_:
            conn.close()
        self.sockets_ = []
