"""The server under test: its release build and its start from a run directory."""

import os
import subprocess

from process import Process

# The line the server prints once it accepts connections.
kListeningLine = b"listening on"


def BuildRelease(repo, build_dir, target="trellis"):
    """Configures build_dir as an optimised build without tests and builds the executable
    target (the server, or an example such as guestbook)."""
    subprocess.run(["cmake", "-S", repo, "-B", build_dir, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DTRELLIS_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", target], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, target)


class TrellisServer:
    """Our server, started in run_dir with its logs in run_dir/logs/trellis-<tag>.{out,err}."""

    def __init__(self, binary, run_dir, tag, cpus=None):
        logs = run_dir.Join("logs")
        self.process = Process([binary], run_dir.path, os.path.join(logs, f"trellis-{tag}.out"),
                               os.path.join(logs, f"trellis-{tag}.err"), cpus)
        # Seconds from the process start to the listening line.
        self.startup = self.process.WaitForOutput(kListeningLine)

    def Stop(self):
        self.process.Stop()
