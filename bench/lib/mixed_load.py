"""MixedLoad: guestbook readers and signers over keep-alive connections, every answer kept."""

import dataclasses
import http.client
import time
import urllib.parse

from worker_threads import WorkerThreads

kSignHeaders = {
    "Content-Type": "application/x-www-form-urlencoded",
    # What a browser sends with a form of the same site; the CSRF step lets it through.
    "Sec-Fetch-Site": "same-origin",
}


@dataclasses.dataclass
class Answer:
    """One request: when it was sent (time.monotonic()), how long its answer took, its status
    (0: no answer, see error), the instance nginx gave it to, the sign-in's marker and the
    answer's Retry-After."""
    sent_at: float
    seconds: float
    status: int
    upstream: str
    marker: str = ""  # empty for a read
    error: str = ""
    retry_after: str = ""

    def Acknowledged(self):
        """Whether a sign-in was confirmed to the client: 303 (the redirect after storing) or
        any 2xx."""
        return self.marker != "" and (self.status == 303 or 200 <= self.status < 300)

    def Failed(self):
        return not (200 <= self.status < 300 or self.status == 303)


class MixedLoad:
    """threads clients to 127.0.0.1:port, each on its own keep-alive connection; every
    sign_every-th request of a client is a sign-in (POST /guestbook with a unique marker as its
    message), the others GET /guestbook. Runs from Start() until Stop()."""

    def __init__(self, port, threads, sign_every, tag, timeout=30.0):
        self.port_ = port
        self.threads_ = threads
        self.sign_every_ = sign_every
        self.tag_ = tag
        self.timeout_ = timeout
        self.workers_ = WorkerThreads(self._Run, range(threads))
        self.answers_ = [[] for _ in range(threads)]

    def Start(self):
        self.workers_.Start()

    def Stop(self):
        """Stops the clients after their current request; returns every Answer by send time."""
        self.workers_.Stop()
        return sorted((answer for answers in self.answers_ for answer in answers),
                      key=lambda answer: answer.sent_at)

    def _Run(self, index, stop):
        connection = None
        count = 0
        while not stop.is_set():
            count += 1
            marker = f"{self.tag_}-{index}-{count}" if count % self.sign_every_ == 0 else ""
            if connection is None:
                connection = http.client.HTTPConnection("127.0.0.1", self.port_,
                                                        timeout=self.timeout_)
            sent_at = time.monotonic()
            try:
                if marker:
                    body = urllib.parse.urlencode({"author": "Galera bench", "message": marker})
                    connection.request("POST", "/guestbook", body=body, headers=kSignHeaders)
                else:
                    connection.request("GET", "/guestbook")
                response = connection.getresponse()
                response.read()
                answer = Answer(sent_at, time.monotonic() - sent_at, response.status,
                                response.getheader("X-Upstream", ""), marker,
                                retry_after=response.getheader("Retry-After", ""))
                if response.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = None
            except (OSError, http.client.HTTPException) as error:
                answer = Answer(sent_at, time.monotonic() - sent_at, 0, "", marker,
                                f"{type(error).__name__}: {error}")
                connection.close()
                connection = None
            self.answers_[index].append(answer)
        if connection is not None:
            connection.close()
