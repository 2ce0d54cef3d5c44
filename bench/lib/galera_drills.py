"""The faults bench/cluster --galera puts a three-node cluster through while a MixedLoad runs:
each drill a script of phases on a Timeline, which notes when the fault began and ended and how
the nodes' state changed meanwhile."""

import signal
import threading
import time

from galera_cluster import kNodes
from load_report import Phase

# How often, and how patiently, a node's state is asked for while a drill waits.
kWatchEvery = 0.2
kWatchTimeout = 1.0
# Longest wait for all three nodes to be Synced again after a fault.
kWholeTimeout = 180.0


def NodeState(status):
    """A node's state in short: Primary or not, cluster size, ready, local state."""
    if not status:
        return "no answer"
    return (f"{status.get('wsrep_cluster_status')}, cluster size "
            f"{status.get('wsrep_cluster_size')}, ready {status.get('wsrep_ready')}, "
            f"{status.get('wsrep_local_state_comment')}")


def Whole(status):
    """Whether the node is Synced in a cluster of all three."""
    return (status.get("wsrep_local_state_comment") == "Synced"
            and status.get("wsrep_cluster_size") == str(kNodes))


class Timeline:
    """The phases of a drill as they happen, from the moment it is made: Mark(name) ends the
    current phase and begins the next. Fault() and Recovered() note when the fault began and
    ended; changes lists (seconds after the fault began, node, state) for the nodes watched."""

    def __init__(self, cluster, first_phase):
        self.cluster_ = cluster
        self.phases = [Phase(first_phase, time.monotonic(), None)]
        self.fault_start = self.fault_end = None
        self.fault_text = self.end_text = ""
        self.changes = []
        self.notes = []
        self.last_state_ = {}

    def Mark(self, name):
        """Ends the current phase and begins phase name now; returns the moment."""
        now = time.monotonic()
        self.phases[-1].end = now
        self.phases.append(Phase(name, now, None))
        return now

    def Fault(self, name, text):
        """Begins phase name: the fault (described by text) starts now."""
        self.fault_start = self.Mark(name)
        self.fault_text = text

    def Recovered(self, name, text):
        """Begins phase name: the fault ends now (text: how)."""
        self.fault_end = self.Mark(name)
        self.end_text = text

    def End(self):
        self.phases[-1].end = time.monotonic()

    def Note(self, text):
        self.notes.append(text)

    def Wait(self, seconds, nodes=()):
        """Lets the load run for seconds, watching the state of nodes."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._Watch(nodes)
            time.sleep(max(0.0, min(kWatchEvery, deadline - time.monotonic())))

    def Run(self, action, nodes):
        """Runs action while watching the state of nodes; returns what it returned."""
        outcome = {}
        worker = threading.Thread(target=lambda: outcome.update(result=action()))
        worker.start()
        while worker.is_alive():
            self._Watch(nodes)
            worker.join(kWatchEvery)
        if "result" not in outcome:
            raise RuntimeError("the drill's action failed; see its error above")
        return outcome["result"]

    def WaitWhole(self):
        """Waits until every node is Synced in a cluster of all three; returns the seconds."""
        began = time.monotonic()
        while True:
            states = self._Watch(range(1, kNodes + 1))
            if all(Whole(status) for status in states.values()):
                return time.monotonic() - began
            if time.monotonic() - began > kWholeTimeout:
                raise RuntimeError(f"the cluster is not whole after {kWholeTimeout:.0f} s: "
                                   + "; ".join(f"node {node} {NodeState(status)}"
                                               for node, status in states.items()))
            time.sleep(kWatchEvery)

    def _Watch(self, nodes):
        states = {}
        for node in nodes:
            states[node] = self.cluster_.Status(node, kWatchTimeout)
            state = NodeState(states[node])
            if self.fault_start is not None and self.last_state_.get(node) != state:
                self.changes.append((time.monotonic() - self.fault_start, node, state))
            self.last_state_[node] = state
        return states


def Others(*nodes):
    """The nodes of the cluster but those given."""
    return [node for node in range(1, kNodes + 1) if node not in nodes]


def Listed(nodes):
    """Node numbers for a sentence: "2 and 3"."""
    return " and ".join(str(node) for node in nodes)


def KillDrill(cluster, timeline, args):
    """A node killed (SIGKILL), down for a phase, started again and rejoining."""
    victim, seconds = args.victim, args.phase_seconds
    timeline.Wait(seconds, range(1, kNodes + 1))
    timeline.Fault(f"node {victim} down", f"node {victim} killed (SIGKILL)")
    cluster.Kill([victim])
    timeline.Wait(seconds, range(1, kNodes + 1))
    timeline.Recovered("rejoining", f"node {victim} started again")
    timeline.Run(lambda: cluster.Rejoin(victim), range(1, kNodes + 1))
    timeline.Note(f"node {victim} rejoined (Synced, cluster size {kNodes}) "
                  f"{time.monotonic() - timeline.fault_end:.1f} s after it was started again")
    timeline.Mark("after")
    timeline.Wait(seconds)


def FreezeDrill(cluster, timeline, args):
    """A node frozen (SIGSTOP) for --fault-seconds, then thawed (SIGCONT): a machine that hangs
    or a network that drops every packet, then comes back."""
    victim, seconds = args.victim, args.phase_seconds
    timeline.Wait(seconds, range(1, kNodes + 1))
    timeline.Fault(f"node {victim} frozen", f"node {victim} frozen (SIGSTOP)")
    cluster.Signal([victim], signal.SIGSTOP)
    timeline.Wait(args.fault_seconds, Others(victim))
    timeline.Recovered("thawed", f"node {victim} thawed (SIGCONT)")
    cluster.Signal([victim], signal.SIGCONT)
    timeline.Note(f"cluster whole again (all {kNodes} Synced) {timeline.WaitWhole():.1f} s "
                  "after the thaw")
    timeline.Mark("after")
    timeline.Wait(seconds)


def QuorumDrill(cluster, timeline, args):
    """Two nodes frozen for --fault-seconds: the survivor alone is no majority, leaves the
    primary component and refuses statements; the thawed nodes and it form one again."""
    survivor, seconds = args.survivor, args.phase_seconds
    frozen = Others(survivor)
    timeline.Wait(seconds, range(1, kNodes + 1))
    timeline.Fault("quorum lost", f"nodes {Listed(frozen)} frozen (SIGSTOP), node {survivor} "
                   "alone")
    cluster.Signal(frozen, signal.SIGSTOP)
    timeline.Wait(args.fault_seconds, [survivor])
    timeline.Recovered("regaining", f"nodes {Listed(frozen)} thawed (SIGCONT)")
    cluster.Signal(frozen, signal.SIGCONT)
    timeline.Note(f"cluster whole again (all {kNodes} Synced, Primary) "
                  f"{timeline.WaitWhole():.1f} s after the thaw")
    timeline.Mark("after")
    timeline.Wait(seconds)


def RestartDrill(cluster, timeline, args):
    """All three nodes killed (SIGKILL) at once, down for a phase, and the cluster started
    again by scripts/dev-db start-cluster, which bootstraps from the most advanced node."""
    seconds = args.phase_seconds
    nodes = list(range(1, kNodes + 1))
    timeline.Wait(seconds, nodes)
    timeline.Fault("all down", f"nodes {', '.join(map(str, nodes))} killed (SIGKILL)")
    cluster.Kill(nodes)
    timeline.Wait(seconds, nodes)
    timeline.Recovered("restarting", "scripts/dev-db start-cluster run")
    said = [line for line in timeline.Run(cluster.Start, nodes).splitlines()
            if line.startswith("dev-db:")]
    timeline.Note(f"cluster restarted (all {kNodes} Synced) in "
                  f"{time.monotonic() - timeline.fault_end:.1f} s"
                  + "".join(f"; {line}" for line in said))
    timeline.Mark("after")
    timeline.Wait(seconds, nodes)


# By name, in the order they run: the heading for the arguments, and the drill's script.
kDrills = {
    "kill": (lambda args: f"node {args.victim} killed (SIGKILL), down {args.phase_seconds:g} s, "
             "started again", KillDrill),
    "freeze": (lambda args: f"node {args.victim} frozen (SIGSTOP) for {args.fault_seconds:g} s, "
               "then thawed (SIGCONT)", FreezeDrill),
    "quorum": (lambda args: f"quorum lost and regained: nodes {Listed(Others(args.survivor))} "
               f"frozen for {args.fault_seconds:g} s, node {args.survivor} alone, then thawed",
               QuorumDrill),
    "restart": (lambda args: f"all {kNodes} nodes killed (SIGKILL), down "
                f"{args.phase_seconds:g} s, the cluster restarted", RestartDrill),
}
