"""Fetch: one HTTP/1.1 request on its own connection, with a bound on the whole exchange."""

import dataclasses
import socket
import time


@dataclasses.dataclass
class Fetched:
    """The answer: status (0 when none came), headers by lower-case name, body, whether the body
    was shorter than its Content-Length, the error text if any, and the seconds taken."""
    status: int
    headers: dict
    body: bytes
    short: bool
    error: str
    seconds: float


def Fetch(port, target, method="GET", headers=(), timeout=5.0):
    """Sends method target with headers (name, value pairs) and reads the answer by its
    Content-Length; every read is bounded so that a hang shows as an error, not a stall."""
    began = time.monotonic()
    lines = [f"{method} {target} HTTP/1.1", f"Host: 127.0.0.1:{port}"]
    lines += [f"{name}: {value}" for name, value in headers]
    data = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as conn:
            conn.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    raise OSError("closed before the end of the head")
                data += chunk
            head, body = data.split(b"\r\n\r\n", 1)
            head_lines = head.decode("latin-1").split("\r\n")
            fields = {}
            for line in head_lines[1:]:
                name, _, value = line.partition(":")
                fields[name.strip().lower()] = value.strip()
            status = int(head_lines[0].split()[1])
            length = 0 if method == "HEAD" else int(fields.get("content-length", 0))
            while len(body) < length:
                chunk = conn.recv(1 << 20)
                if not chunk:
                    break
                body += chunk
            return Fetched(status, fields, body, len(body) < length, "",
                           time.monotonic() - began)
    except (OSError, ValueError, IndexError) as error:
        return Fetched(0, {}, b"", False, str(error) or type(error).__name__,
                       time.monotonic() - began)
