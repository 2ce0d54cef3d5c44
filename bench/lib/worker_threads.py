"""WorkerThreads: a few threads that run until told to stop."""

import threading


class WorkerThreads:
    """One daemon thread for each of arguments, running target(argument, stop) from Start();
    Stop() sets stop (a threading.Event that target watches) and waits for every thread."""

    def __init__(self, target, arguments):
        self.stop_ = threading.Event()
        self.threads_ = [threading.Thread(target=target, args=(argument, self.stop_), daemon=True)
                         for argument in arguments]

    def Start(self):
        for thread in self.threads_:
            thread.start()

    def Stop(self):
        self.stop_.set()
        for thread in self.threads_:
            thread.join()
