"""ExpressPeer: Express 4 with mysql2 on Node answering GET /db, one process per thread."""

import os
import shutil
import subprocess
import tempfile

from db_account import WithEnvironment
from process import Process

# The site: the primary forks one worker per thread of the limit (the cluster module shares the
# listening socket between them); each worker has its own pool of prepared-statement connections.
kApp = r"""
const cluster = require('cluster');
const workers = Number(process.env.WORKERS);
if (cluster.isPrimary) {
  for (let i = 0; i < workers; i++) cluster.fork();
  cluster.on('exit', (worker, code) => { if (code !== 0) process.exit(code); });
} else {
  const express = require('express');
  const mysql = require('mysql2');
  const pool = mysql.createPool({
    host: process.env.DB_HOST, port: Number(process.env.DB_PORT), user: process.env.DB_USER,
    password: process.env.DB_PASSWORD, database: process.env.DB_NAME,
    connectionLimit: Number(process.env.POOL_SIZE),
  });
  const app = express();
  app.get('/db', (req, res) => {
    const id = 1 + Math.floor(Math.random() * Number(process.env.ROWS));
    pool.execute('SELECT id, random_number FROM world WHERE id = ?', [id], (err, rows) => {
      if (err) return res.status(500).json({error: err.message});
      if (rows.length === 0) return res.status(404).json({error: `no row ${id}`});
      res.json({id: rows[0].id, randomNumber: rows[0].random_number});
    });
  });
  app.listen(Number(process.env.PORT), '127.0.0.1');
}
"""


class ExpressApp:
    """The site's folder: app.js and express@4 with mysql2, installed from the npm registry by
    npm into a temporary directory (npm's own cache makes later runs quick)."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="trellis-bench-express-")
        with open(os.path.join(self.path, "app.js"), "w") as out:
            out.write(kApp)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--silent", "express@4",
                        "mysql2"], cwd=self.path, check=True, stdout=subprocess.DEVNULL)
        # What was installed, such as "express 4.21.2, mysql2 3.14.1".
        self.versions = ", ".join(
            f"{package} " + subprocess.run(
                ["node", "-p", f"require('{package}/package.json').version"], cwd=self.path,
                check=True, capture_output=True, text=True).stdout.strip()
            for package in ("express", "mysql2"))

    def Remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class ExpressPeer:
    """The Express site on port with workers processes, whose pools hold pool_size connections
    in all, on the account; logs in run_dir/logs/express-<tag>.{out,err}."""

    def __init__(self, app, run_dir, port, workers, pool_size, account, rows, tag, cpus=None):
        logs = run_dir.Join("logs")
        env = {"WORKERS": str(workers), "PORT": str(port), "ROWS": str(rows),
               "POOL_SIZE": str(max(1, pool_size // workers)), "NODE_ENV": "production",
               **account.Environment()}
        argv = WithEnvironment(env, ["node", os.path.join(app.path, "app.js")])
        self.process = Process(argv, app.path, os.path.join(logs, f"express-{tag}.out"),
                               os.path.join(logs, f"express-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()
