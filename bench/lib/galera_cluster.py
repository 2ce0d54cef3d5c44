"""GaleraCluster: the private three-node Galera cluster of a benchmark run, through
scripts/dev-db, and the data sources that list its nodes."""

import os
import pwd
import re
import signal
import subprocess
import time

kNodes = 3
# tcp:HOST:PORT[,OPTION...]*DATABASE/USER/PASSWORD, as scripts/dev-db prints a node's.
kTcpSource = re.compile(r"^tcp:([^,*]+)(?:,[^*]*)?\*(.*)$")


def MultiAddressSource(sources, order, timeout="2s"):
    """The data source that tries the nodes in order (1-based numbers into sources, each a node's
    TCP data source): the first address, then one addr= option for each further node."""
    addresses = []
    account = None
    for node in order:
        match = kTcpSource.match(sources[node - 1])
        if not match:
            raise ValueError(f"not a TCP data source: {sources[node - 1]!r}")
        addresses.append(match.group(1))
        account = match.group(2)
    options = "".join(f",addr={address}" for address in addresses[1:])
    return f"tcp:{addresses[0]}{options},timeout={timeout}*{account}"


class GaleraCluster:
    """Starts the three nodes in directory (DIR/node1..node3); sources[i] is node i+1's TCP
    data source. Nodes are numbered from 1."""

    def __init__(self, repo, directory):
        self.script_ = os.path.join(repo, "scripts/dev-db")
        self.directory_ = directory
        self.up_ = True
        self.sources = self.Start().split()[-kNodes:]

    def Start(self):
        """Starts the nodes that do not run (all of them: bootstrapped from the most advanced
        node) and waits until all three are Synced; returns what scripts/dev-db printed."""
        started = subprocess.run([self.script_, "start-cluster", self.directory_],
                                 capture_output=True, text=True)
        if started.returncode != 0:
            self.Stop()
            raise RuntimeError(f"scripts/dev-db start-cluster failed: {started.stderr.strip()}")
        return started.stdout + started.stderr

    def NodeDir(self, node):
        return os.path.join(self.directory_, f"node{node}")

    def Pid(self, node):
        """The node's process, by its mariadbd.pid."""
        with open(os.path.join(self.NodeDir(node), "mariadbd.pid")) as pid_file:
            return int(pid_file.read())

    def Signal(self, nodes, sig):
        """Sends sig to each of nodes at once (SIGSTOP freezes a node, SIGCONT thaws it)."""
        for node in nodes:
            os.kill(self.Pid(node), sig)

    def Kill(self, nodes):
        """Ends each of nodes with SIGKILL, all at once, and waits until they have gone."""
        pids = [self.Pid(node) for node in nodes]
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        for pid in pids:
            while True:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.01)

    def Rejoin(self, node):
        """Starts node again; returns once it is Synced in a cluster of all three."""
        subprocess.run([self.script_, "start-node", self.directory_, str(node)], check=True,
                       stdout=subprocess.DEVNULL)

    def Query(self, node, sql, timeout=None):
        """Runs sql on node as its administrator over the socket; returns the rows as lists of
        text."""
        out = subprocess.run(
            ["mariadb", "--no-defaults", f"--socket={self.NodeDir(node)}/mysql.sock",
             f"--user={pwd.getpwuid(os.getuid()).pw_name}", "--batch", "--skip-column-names",
             "--raw", "-e", sql], check=True, capture_output=True, text=True,
            timeout=timeout).stdout
        return [line.split("\t") for line in out.splitlines()]

    def Status(self, node, timeout=5.0):
        """The node's wsrep status variables, by name; empty when the node does not answer
        within timeout (it is down or frozen)."""
        try:
            return dict(self.Query(node, "SHOW GLOBAL STATUS LIKE 'wsrep%'", timeout))
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return {}

    def Connections(self, node, user="trellis"):
        """How many connections user has open to node."""
        rows = self.Query(node, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                          f"USER = '{user}'", 5.0)
        return int(rows[0][0])

    def Stop(self):
        """Stops the nodes, thawing first any that a drill left frozen."""
        for node in range(1, kNodes + 1):
            try:
                os.kill(self.Pid(node), signal.SIGCONT)
            except (OSError, ValueError):
                pass
        if self.up_:
            subprocess.run([self.script_, "stop-cluster", self.directory_], check=False)
            self.up_ = False
