"""IdleConnections: many keep-alive connections, each after one answered request, held idle."""

import selectors
import socket
import time

kBatch = 500  # connections opened before their answers are awaited; well below the backlog


class IdleConnections:
    """Opens count connections to 127.0.0.1:port, sends request on each and reads its answer
    (head and Content-Length body), then keeps them open without sending anything more."""

    def __init__(self, port, count, request, timeout=30.0):
        self.sockets_ = []
        self.answered = 0
        deadline = time.monotonic() + timeout
        while len(self.sockets_) < count:
            batch = []
            for _ in range(min(kBatch, count - len(self.sockets_))):
                conn = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                conn.sendall(request)
                conn.setblocking(False)
                batch.append(conn)
            self.answered += _AwaitAnswers(batch, deadline)
            self.sockets_.extend(batch)

    def __len__(self):
        return len(self.sockets_)

    def StillOpen(self):
        """How many connections the server has not closed (nothing to read, no end of file)."""
        open_count = 0
        for conn in self.sockets_:
            try:
                data = conn.recv(1, socket.MSG_PEEK)
                if data:
                    open_count += 1  # unexpected bytes, but the connection is there
            except BlockingIOError:
                open_count += 1
            except OSError:
                pass
        return open_count

    def Close(self):
        for conn in self.sockets_:
            conn.close()
        self.sockets_ = []


def _AwaitAnswers(batch, deadline):
    """Reads one whole answer on each connection of batch; returns how many were complete."""
    selector = selectors.DefaultSelector()
    received = {}
    for conn in batch:
        selector.register(conn, selectors.EVENT_READ)
        received[conn] = b""
    complete = 0
    while received and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=1.0):
            conn = key.fileobj
            try:
                chunk = conn.recv(65536)
            except ConnectionResetError:
                chunk = b""  # closed unanswered, as past the connection cap
            received[conn] += chunk
            if not chunk or _Complete(received[conn]):
                complete += 1 if chunk else 0
                selector.unregister(conn)
                del received[conn]
    selector.close()
    return complete


def _Complete(data):
    head, separator, body = data.partition(b"\r\n\r\n")
    if not separator:
        return False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return len(body) >= int(value)
    return True
