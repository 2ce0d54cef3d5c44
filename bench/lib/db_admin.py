"""AdminSql: statements run as the private database's administrator, over its socket."""

import os
import pwd
import subprocess


def AdminSql(db_dir, sql):
    """Runs sql as the administrator of the private database in db_dir (socket authentication by
    the system user) and returns the output's rows, each a list of its tab-separated columns."""
    argv = ["mariadb", "--no-defaults", f"--socket={db_dir}/mysql.sock",
            f"--user={pwd.getpwuid(os.getuid()).pw_name}", "--batch", "--skip-column-names", "-e",
            sql]
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"the database refused {sql!r}: {done.stderr.strip()}")
    return [line.split("\t") for line in done.stdout.splitlines()]
