"""The private database of a benchmark run, through scripts/dev-db."""

import os
import subprocess

# A data source nothing answers on: start-up then skips the schema synchronisation.
kUnreachableSource = "tcp:127.0.0.1:1*bench/bench/bench"


class DevDb:
    """Starts the private MariaDB in directory; source is its TCP data source, or the
    unreachable one when the repository has no scripts/dev-db."""

    def __init__(self, repo, directory):
        self.script_ = os.path.join(repo, "scripts/dev-db")
        self.directory_ = directory
        self.up = os.access(self.script_, os.X_OK)
        self.source = kUnreachableSource
        if self.up:
            started = subprocess.run([self.script_, "start", directory], check=True,
                                     capture_output=True, text=True)
            self.source = started.stdout.strip().splitlines()[-1]

    def Stop(self):
        if self.up:
            subprocess.run([self.script_, "stop", self.directory_], check=False)
            self.up = False
