"""Process: a server started by a benchmark, with its logs in files, and the wait for it."""

import os
import signal
import socket
import subprocess
import time


def FreePort():
    """Returns a TCP port that nothing listens on right now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Process:
    """A child process whose standard output and error go to files (opened for appending, so
    they can be truncated between measurements while the process runs); env replaces the
    environment when given."""

    def __init__(self, argv, cwd, stdout_path, stderr_path, cpus=None, env=None):
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.name = os.path.basename(argv[0])
        out = open(stdout_path, "ab")
        err = open(stderr_path, "ab")
        self.started_at = time.monotonic()
        self.popen_ = subprocess.Popen(
            argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        out.close()
        err.close()

    @property
    def pid(self):
        return self.popen_.pid

    def Running(self):
        return self.popen_.poll() is None

    def WaitForOutput(self, needle, timeout=10.0):
        """Polls standard output for needle; returns the seconds from the start of the process to
        the moment it was seen. Raises RuntimeError when the process ends or time runs out."""
        deadline = time.monotonic() + timeout
        with open(self.stdout_path, "rb") as log:
            seen = b""
            while True:
                seen += log.read()
                if needle in seen:
                    return time.monotonic() - self.started_at
                if not self.Running():
                    raise RuntimeError(f"{self.name} ended with status {self.popen_.returncode}"
                                       f" before {needle!r}; see {self.stderr_path}")
                if time.monotonic() > deadline:
                    raise RuntimeError(f"{self.name} did not print {needle!r} within {timeout}s")
                time.sleep(0.0005)

    def Stop(self, sig=signal.SIGTERM, grace=5):
        """Ends the process (SIGKILL after grace seconds) and waits for it."""
        if not self.Running():
            return
        self.popen_.send_signal(sig)
        try:
            self.popen_.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            self.popen_.kill()
            self.popen_.wait()


def WaitForPort(port, timeout=10.0):
    """Waits until something accepts connections on 127.0.0.1:port."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            if time.monotonic() > deadline:
                raise RuntimeError(f"nothing listens on port {port} after {timeout}s")
            time.sleep(0.01)
