"""ExpressPeer: the Express 4 site of bench/peer_sites/express on Node, one process per thread."""

import os
import shutil
import subprocess
import tempfile

from db_account import WithEnvironment
from process import Process
from run_dir import kAppName, kAppVersion, kTagline

kSite = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../peer_sites/express")
kPackages = ("express", "morgan", "mysql2")


class ExpressApp:
    """The site's folder: app.js and the packages of its lock file, installed from the npm
    registry by npm ci into a temporary directory (npm's own cache makes later runs quick)."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="trellis-bench-express-")
        for name in ("app.js", "package.json", "package-lock.json"):
            shutil.copyfile(os.path.join(kSite, name), os.path.join(self.path, name))
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--silent"], cwd=self.path,
                       check=True, stdout=subprocess.DEVNULL)
        # What was installed, such as "express 4.21.2, mysql2 3.14.1".
        self.versions = ", ".join(
            f"{package} " + subprocess.run(
                ["node", "-p", f"require('{package}/package.json').version"], cwd=self.path,
                check=True, capture_output=True, text=True).stdout.strip()
            for package in kPackages)

    def Remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class ExpressPeer:
    """The Express site on port with workers processes, whose pools hold pool_size connections
    in all, on the account, serving run_dir's files; output in run_dir/logs/express-<tag>.{out,err}
    and, with log_path, a line per request there."""

    def __init__(self, app, run_dir, port, workers, pool_size, account, rows, tag, cpus=None,
                 log_path=None):
        logs = run_dir.Join("logs")
        env = {"WORKERS": str(workers), "PORT": str(port), "ROWS": str(rows),
               "POOL_SIZE": str(max(1, pool_size // workers)), "NODE_ENV": "production",
               "ROOT": run_dir.path, "SERVER_NAME": f"{kAppName} {kAppVersion}",
               "APP_TAGLINE": kTagline, **account.Environment()}
        if log_path:
            env["LOG_PATH"] = log_path
        argv = WithEnvironment(env, ["node", os.path.join(app.path, "app.js")])
        self.process = Process(argv, app.path, os.path.join(logs, f"express-{tag}.out"),
                               os.path.join(logs, f"express-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()
