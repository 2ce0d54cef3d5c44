"""ProbeResponse: one GET over a keep-alive connection, as wrk sends it, kept for comparison."""

import dataclasses
import socket


@dataclasses.dataclass
class ProbedResponse:
    """The answer to one request: status, headers in order, head and body sizes."""
    status: int
    headers: list  # (name, value) pairs as received
    head_bytes: int
    body_bytes: int

    def Header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


def ProbeResponse(port, path):
    """Sends GET path with only a Host header and reads the answer by its Content-Length."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as conn:
        conn.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                raise RuntimeError(f"connection closed before the head of GET {path}")
            data += chunk
        head, body = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:]]
        response = ProbedResponse(int(lines[0].split()[1]), headers, len(head) + 4, 0)
        length = int(response.Header("Content-Length") or 0)
        while len(body) < length:
            chunk = conn.recv(1 << 20)
            if not chunk:
                break
            body += chunk
        response.body_bytes = len(body)
        return response


def DescribeDifferences(ours, theirs, ignored=("date", "last-modified", "etag")):
    """Lists how two answers differ; headers whose values always differ count only when one
    answer lacks them."""
    notes = []
    if ours.status != theirs.status:
        notes.append(f"status {ours.status} vs {theirs.status}")
    if ours.body_bytes != theirs.body_bytes:
        notes.append(f"body {ours.body_bytes} B vs {theirs.body_bytes} B")
    names = {name.lower(): name for name, _ in ours.headers + theirs.headers}
    for key, name in sorted(names.items()):
        a, b = ours.Header(name), theirs.Header(name)
        if key in ignored and (a is None) == (b is None):
            continue
        if a != b:
            notes.append(f"{name}: {a if a is not None else '-'} vs {b if b is not None else '-'}")
    return notes
