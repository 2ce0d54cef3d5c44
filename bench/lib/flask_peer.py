"""FlaskPeer: Flask with PyMySQL under gunicorn answering GET /db, one worker per thread."""

import os

from db_account import WithEnvironment
from process import Process

# Debian's packages are for Debian's interpreter, which may not be the first python3 on PATH.
kDebianPython = "/usr/bin/python3"
kGunicorn = "/usr/bin/gunicorn"

# The site: each gunicorn worker (a process serving one request at a time) opens its own
# connection on its first request and keeps it.
kApp = r"""
import os
import random

import pymysql
from flask import Flask, jsonify

app = Flask(__name__)
rows = int(os.environ["ROWS"])
connection = None


def Db():
    global connection
    if connection is None:
        connection = pymysql.connect(host=os.environ["DB_HOST"], port=int(os.environ["DB_PORT"]),
                                     user=os.environ["DB_USER"], password=os.environ["DB_PASSWORD"],
                                     database=os.environ["DB_NAME"], autocommit=True)
    return connection


@app.route("/db")
def db():
    id = random.randint(1, rows)
    with Db().cursor() as cursor:
        cursor.execute("SELECT id, random_number FROM world WHERE id = %s", (id,))
        row = cursor.fetchone()
    if row is None:
        return jsonify(error=f"no row {id}"), 404
    return jsonify(id=row[0], randomNumber=row[1])
"""


class FlaskPeer:
    """The Flask site in run_dir/flask on port with workers gunicorn workers, on the account;
    logs in run_dir/logs/flask-<tag>.{out,err}."""

    def __init__(self, run_dir, port, workers, account, rows, tag, cpus=None):
        folder = run_dir.Join("flask")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "db_page.py"), "w") as out:
            out.write(kApp)
        logs = run_dir.Join("logs")
        argv = WithEnvironment(
            {"ROWS": str(rows), **account.Environment()},
            [kDebianPython, kGunicorn, "--workers", str(workers), "--bind", f"127.0.0.1:{port}",
             "--chdir", folder, "db_page:app"])
        self.process = Process(argv, folder, os.path.join(logs, f"flask-{tag}.out"),
                               os.path.join(logs, f"flask-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()
