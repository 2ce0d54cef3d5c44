"""The report of a MixedLoad run: figures by phase, the failed answers, what the instances
logged meanwhile, and the sign-ins acknowledged against those the database holds."""

import collections
import dataclasses
import re

# What an instance's log says about every request (its start and its end), the frames of a
# stack listing, and the date and time that may start a line.
kRequestLine = re.compile(r"\] (Started|Completed) ")
kStackFrame = re.compile(r"\(0x[0-9a-f]+\)$")
kLogTime = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d(\.\d+)? ")


@dataclasses.dataclass
class Phase:
    """A named stretch of the run, from start to end (time.monotonic())."""
    name: str
    start: float
    end: float


def Percentile(values, share):
    """The value below which share of the sorted values lie (nearest rank)."""
    if not values:
        return 0.0
    return values[min(len(values) - 1, int(share * len(values)))]


def PhaseLines(answers, phases):
    """One line per phase: its length, requests, requests/s, p50, p99 and the longest of all
    its answers, sign-ins acknowledged and answers failed (by status; 0 is no answer)."""
    lines = [f"{'phase':<12} {'seconds':>7} {'requests':>8} {'req/s':>7} {'p50 ms':>7} "
             f"{'p99 ms':>8} {'max ms':>8} {'signed':>7}  failed"]
    for phase in phases:
        taken = [answer for answer in answers if phase.start <= answer.sent_at < phase.end]
        seconds = phase.end - phase.start
        latencies = sorted(answer.seconds * 1000 for answer in taken)
        failed = collections.Counter(answer.status for answer in taken if answer.Failed())
        failed_text = ", ".join(f"{count} x {status}" for status, count in sorted(failed.items()))
        lines.append(f"{phase.name:<12} {seconds:7.1f} {len(taken):8d} "
                     f"{len(taken) / seconds if seconds else 0:7.0f} "
                     f"{Percentile(latencies, 0.5):7.2f} {Percentile(latencies, 0.99):8.2f} "
                     f"{latencies[-1] if latencies else 0:8.0f} "
                     f"{sum(answer.Acknowledged() for answer in taken):7d}  "
                     f"{failed_text or 'none'}")
    return lines


def _Outcome(answer, instance_names):
    """A failed answer's status (or why there was none) and the instance that gave it."""
    outcome = str(answer.status) if answer.status else f"no answer ({answer.error})"
    return outcome, instance_names.get(answer.upstream, answer.upstream or "-")


def TimelineLines(answers, phases, width=8):
    """Each phase second by second: the requests sent in each second and the longest answer
    among them (ms), width seconds a line."""
    lines = []
    for phase in phases:
        seconds = max(1, int(phase.end - phase.start + 0.999))
        sent = [0] * seconds
        longest = [0.0] * seconds
        for answer in answers:
            if phase.start <= answer.sent_at < phase.end:
                second = min(seconds - 1, int(answer.sent_at - phase.start))
                sent[second] += 1
                longest[second] = max(longest[second], answer.seconds * 1000)
        for first in range(0, seconds, width):
            cells = " ".join(f"{count:5d}/{ms:<5.0f}" for count, ms in
                             zip(sent[first:first + width], longest[first:first + width]))
            lines.append(f"{phase.name if first == 0 else '':<12} {cells}")
    return lines


def FailureLines(answers, started, instance_names):
    """One line per failed answer: when it was sent (seconds into the run), what it was, its
    status or error, the instance that answered and how long it took."""
    lines = []
    for answer in answers:
        if not answer.Failed():
            continue
        what = f"POST {answer.marker}" if answer.marker else "GET /guestbook"
        outcome, via = _Outcome(answer, instance_names)
        lines.append(f"{answer.sent_at - started:7.2f} s  {what:<28} {outcome:<6} via {via}, "
                     f"{answer.seconds * 1000:.0f} ms")
    return lines


def FailureGroups(answers, phases, started, instance_names):
    """The failed answers counted by phase, request, outcome and instance, with the times (into
    the run) of the first and the last of each group."""
    groups = {}
    for answer in answers:
        if not answer.Failed():
            continue
        phase = next((phase.name for phase in phases if answer.sent_at < phase.end), "-")
        key = (phase, "POST" if answer.marker else "GET", *_Outcome(answer, instance_names))
        first, last, count = groups.get(key, (answer.sent_at, answer.sent_at, 0))
        groups[key] = (first, answer.sent_at, count + 1)
    return [f"{phase:<12} {method:<4} {outcome:<6} via {via}: {count:6d} answers, sent "
            f"{first - started:.2f} s to {last - started:.2f} s"
            for (phase, method, outcome, via), (first, last, count) in groups.items()]


def InstanceNotes(paths, offsets, limit=8):
    """The lines the log files at paths gained since offsets (their sizes before the run),
    request lines and stack frames left out, without their time and counted: what the
    instances said about their failures. At most limit different lines per file, the most
    frequent first."""
    notes = []
    for path in paths:
        with open(path, errors="replace") as log:
            log.seek(offsets[path])
            lines = [kLogTime.sub("", line.strip()) for line in log
                     if line.strip() and not kRequestLine.search(line)
                     and not kStackFrame.search(line.strip())]
        for text, count in collections.Counter(lines).most_common(limit):
            notes.append((path, count, text))
    return notes


class MarkerCheck:
    """The markers of the sign-ins acknowledged to clients against those each node holds
    (found: node number -> list of the markers in its table, repeats kept)."""

    def __init__(self, answers, found):
        self.acknowledged = {answer.marker for answer in answers if answer.Acknowledged()}
        self.unacknowledged = {answer.marker for answer in answers
                               if answer.marker and not answer.Acknowledged()}
        self.found_ = found
        self.ok = all(not self.acknowledged - set(markers) for markers in found.values())

    def Lines(self):
        lines = [f"sign-ins acknowledged to clients: {len(self.acknowledged)}; not "
                 f"acknowledged (failed or no answer): {len(self.unacknowledged)}"]
        for node, markers in sorted(self.found_.items()):
            held = set(markers)
            missing = sorted(self.acknowledged - held)
            repeated = len(markers) - len(held)
            stored_anyway = len(held & self.unacknowledged)
            lines.append(f"node {node}: {len(held)} markers in the table, acknowledged ones "
                         f"missing {len(missing)}, stored twice {repeated}, stored though "
                         f"not acknowledged {stored_anyway}"
                         + (f" (missing: {', '.join(missing[:10])})" if missing else ""))
        return lines


def StatusMeanings(answers):
    """What each failed status of answers says, one line each: a 503 is an instance's answer
    that the database could not serve (with or without Retry-After), a 502 nginx's own (with
    how many it sent to no instance at all, every one being marked failed), a 500 a fault in
    the site's code."""
    failed = [answer for answer in answers if answer.Failed()]
    lines = []
    for status in sorted({answer.status for answer in failed}):
        these = [answer for answer in failed if answer.status == status]
        if status == 503:
            told = sum(1 for answer in these if answer.retry_after)
            text = (f"an instance's answer: the database could not serve ({told} with "
                    "Retry-After)")
        elif status == 502:
            # nginx names the upstream block, no address, when it had no server left to try.
            untried = sum(1 for answer in these if ":" not in answer.upstream)
            text = (f"nginx's own answer: no instance answered ({untried} sent to none, "
                    "every instance being marked failed after a failed answer)")
        elif status == 500:
            text = ("a fault in the site's code: the instance's standard error has its PANIC "
                    "report")
        elif status == 0:
            text = "no answer at all: the connection failed or timed out"
        else:
            text = "an instance's answer"
        lines.append(f"  {status or 'no answer'}: {len(these)}, {text}")
    return lines


def _FromFault(seconds):
    """seconds from the fault's start, signed, without a "-0.00"."""
    return f"fault {round(seconds, 2) + 0.0:+.2f} s"


def FaultLines(answers, run_start, run_end, fault_start, fault_end):
    """A drill's figures: the failed answers by status, the longest wait of a request, the
    longest stretch without an acknowledged sign-in (the write stall) and the time to recover:
    from the fault's end to the answer of the first acknowledged sign-in sent after it. Times
    "at fault +S s" are from the fault's start."""
    failed = collections.Counter(answer.status for answer in answers if answer.Failed())
    lines = ["errors by status: " + (", ".join(
        f"{count} x {status or 'no answer'}" for status, count in sorted(failed.items()))
        or "none")]
    lines += StatusMeanings(answers)
    if answers:
        longest = max(answers, key=lambda answer: answer.seconds)
        what = "POST /guestbook" if longest.marker else "GET /guestbook"
        lines.append(f"longest wait of a request: {longest.seconds:.2f} s ({what} sent at "
                     f"{_FromFault(longest.sent_at - fault_start)}, "
                     f"{longest.status or 'no answer'})")
    done = sorted(answer.sent_at + answer.seconds for answer in answers if answer.Acknowledged())
    edges = [run_start, *done, run_end]
    gap, since = max((later - earlier, earlier) for earlier, later in zip(edges, edges[1:]))
    lines.append(f"longest stretch without an acknowledged sign-in: {gap:.2f} s, from "
                 f"{_FromFault(since - fault_start)}")
    after = [answer.sent_at + answer.seconds for answer in answers
             if answer.Acknowledged() and answer.sent_at >= fault_end]
    lines.append("time to recover: " + (
        f"{min(after) - fault_end:.2f} s from the fault's end to the first acknowledged "
        "sign-in sent after it" if after else "NEVER: no sign-in sent after the fault's end "
        "was acknowledged"))
    return lines
