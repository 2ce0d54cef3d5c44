"""SlowSenders: many connections that send a request head one byte at a time."""

import selectors
import socket
import threading
import time


class SlowSenders:
    """Opens count connections to 127.0.0.1:port; a thread then sends each of them the next byte
    of head (without its final blank line) every interval seconds, so the head stays incomplete
    for len(head) * interval seconds. A connection the server closes is sent nothing more."""

    def __init__(self, port, count, head, interval):
        self.head_ = head
        self.sockets_ = [socket.create_connection(("127.0.0.1", port), timeout=10)
                         for _ in range(count)]
        self.closed_ = set()  # connections the server has closed; the thread skips them
        self.sent_ = 0  # bytes of head each open connection has sent
        self.failed = 0  # sends the server refused (connection reset or closed)
        self.first_byte_at = None  # when the first byte went out, on time.monotonic()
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
            if self.first_byte_at is None:
                self.first_byte_at = began
            byte = self.head_[self.sent_:self.sent_ + 1]
            for conn in self.sockets_:
                if conn in self.closed_:
                    continue
                try:
                    conn.send(byte)
                except OSError:
                    self.failed += 1
            self.sent_ += 1
            self.stop_.wait(max(0.0, interval - (time.monotonic() - began)))

    def AwaitClosed(self, timeout):
        """Waits up to timeout seconds for the server to close the connections; returns one
        (seconds after the first byte, answer) pair per connection it closed, the answer being
        what it sent before closing."""
        selector = selectors.DefaultSelector()
        received = {}
        for conn in self.sockets_:
            conn.setblocking(False)
            selector.register(conn, selectors.EVENT_READ)
            received[conn] = b""
        closings = []
        deadline = time.monotonic() + timeout
        while received and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=0.5):
                conn = key.fileobj
                try:
                    chunk = conn.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    chunk = b""
                if chunk:
                    received[conn] += chunk
                    continue
                self.closed_.add(conn)
                closings.append((time.monotonic() - self.first_byte_at, received.pop(conn)))
                selector.unregister(conn)
        selector.close()
        return closings

    def Close(self):
        self.stop_.set()
        if self.thread_.is_alive():
            self.thread_.join()
        for conn in self.sockets_:
            conn.close()
        self.sockets_ = []
