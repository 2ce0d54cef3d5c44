"""FlaskPeer: Flask with PyMySQL under gunicorn, one worker per thread: GET /db, GET /test, files
from public/ and the fallback page for other paths."""

import os

from db_account import WithEnvironment
from process import Process
from run_dir import kAppName, kAppVersion, kTagline

# Debian's packages are for Debian's interpreter, which may not be the first python3 on PATH.
kDebianPython = "/usr/bin/python3"
kGunicorn = "/usr/bin/gunicorn"

# The site: each gunicorn worker (a process serving one request at a time) opens its own
# connection on its first request and keeps it.
kApp = r"""
import os
import random

import gunicorn.http.wsgi
import pymysql
from flask import Flask, Response, jsonify, send_file, send_from_directory

# gunicorn names itself in every answer; it reads the name when it starts each one.
gunicorn.http.wsgi.SERVER = os.environ["SERVER_NAME"]

app = Flask(__name__, static_folder=None)
rows = int(os.environ["ROWS"])
public = os.path.join(os.environ["ROOT"], "public")
fallback = os.path.join(os.environ["ROOT"], "static/templates/404.html")
connection = None


def Db():
    global connection
    if connection is None:
        connection = pymysql.connect(host=os.environ["DB_HOST"], port=int(os.environ["DB_PORT"]),
                                     user=os.environ["DB_USER"], password=os.environ["DB_PASSWORD"],
                                     database=os.environ["DB_NAME"], autocommit=True)
    return connection


def Identified(response):
    response.headers["X-App"] = os.environ["APP_TAGLINE"]
    return response


@app.route("/db")
def db():
    id = random.randint(1, rows)
    with Db().cursor() as cursor:
        cursor.execute("SELECT id, random_number FROM world WHERE id = %s", (id,))
        row = cursor.fetchone()
    if row is None:
        return Identified(jsonify(error=f"no row {id}")), 404
    return Identified(jsonify(id=row[0], randomNumber=row[1]))


@app.route("/test")
def test():
    return Identified(Response("This is a response", mimetype="text/plain"))


# Files from public go out without the identification header, as ours do.
@app.route("/<path:name>")
def public_file(name):
    if os.path.isfile(os.path.join(public, name)):
        return send_from_directory(public, name)
    return Identified(send_file(fallback))
"""


class FlaskPeer:
    """The Flask site in run_dir/flask on port with workers gunicorn workers, on the account,
    serving run_dir's files; output in run_dir/logs/flask-<tag>.{out,err} and, with log_path,
    gunicorn's access log there."""

    def __init__(self, run_dir, port, workers, account, rows, tag, cpus=None, log_path=None):
        folder = run_dir.Join("flask")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "db_page.py"), "w") as out:
            out.write(kApp)
        logs = run_dir.Join("logs")
        argv = WithEnvironment(
            {"ROWS": str(rows), "ROOT": run_dir.path, "SERVER_NAME": f"{kAppName} {kAppVersion}",
             "APP_TAGLINE": kTagline, **account.Environment()},
            [kDebianPython, kGunicorn, "--workers", str(workers), "--bind", f"127.0.0.1:{port}",
             "--chdir", folder, *(["--access-logfile", log_path] if log_path else []),
             "db_page:app"])
        self.process = Process(argv, folder, os.path.join(logs, f"flask-{tag}.out"),
                               os.path.join(logs, f"flask-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()
