"""SysbenchPointSelect: sysbench's oltp_point_select, the database's own rate of reads by key."""

import re
import subprocess

kTableSize = 10000


class SysbenchPointSelect:
    """sysbench's oltp_point_select against the account's database, on a table of its own
    (sbtest1, kTableSize rows) that the constructor creates and fills."""

    def __init__(self, account, cpus=None):
        self.argv_ = ["sysbench", "oltp_point_select", "--db-driver=mysql",
                      f"--mysql-host={account.host}", f"--mysql-port={account.port}",
                      f"--mysql-user={account.user}", f"--mysql-password={account.password}",
                      f"--mysql-db={account.database}", "--tables=1",
                      f"--table-size={kTableSize}"]
        if cpus:
            self.argv_ = ["taskset", "-c", ",".join(str(cpu) for cpu in sorted(cpus))] + self.argv_
        subprocess.run(self.argv_ + ["cleanup"], check=False, capture_output=True)
        subprocess.run(self.argv_ + ["prepare"], check=True, capture_output=True)

    def Run(self, threads, seconds):
        """Runs threads clients (a connection each) for seconds and returns the queries per second
        and the count of errors sysbench reports."""
        out = subprocess.run(self.argv_ + [f"--threads={threads}", f"--time={seconds}", "run"],
                             check=True, capture_output=True, text=True).stdout
        queries = re.search(r"queries:\s+\d+\s+\(([\d.]+) per sec", out)
        errors = re.search(r"ignored errors:\s+(\d+)", out)
        if not queries:
            raise RuntimeError(f"sysbench printed no query rate:\n{out}")
        return float(queries.group(1)), int(errors.group(1)) if errors else 0

    def Cleanup(self):
        subprocess.run(self.argv_ + ["cleanup"], check=False, capture_output=True)
