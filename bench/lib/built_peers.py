"""The peers bench/peers compiles from bench/peer_sites: Go's net/http, cpp-httplib and RESTinio,
built offline from Debian's packages, and their start from a run directory."""

import os
import subprocess

from db_account import WithEnvironment
from process import Process
from run_dir import kAppName, kAppVersion, kTagline

kSites = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "../peer_sites"))
# Debian's Go packages live in one GOPATH; nothing is fetched.
kGoPath = "/usr/share/gocode"

# name -> (sources, how to build one executable from them into out)
kBuilds = {
    "nethttp": (["nethttp.go"], lambda sources, out, cache: [
        "env", f"GOPATH={kGoPath}", "GO111MODULE=off", "GOPROXY=off", "GOFLAGS=",
        f"GOCACHE={cache}", "go", "build", "-o", out, *sources]),
    "httplib_site": (["httplib_site.cpp"], lambda sources, out, _: [
        "g++", "-std=c++20", "-O2", "-o", out, *sources, "-lcpp-httplib", "-lmariadb",
        "-pthread"]),
    "restinio_site": (["restinio_site.cpp"], lambda sources, out, _: [
        "g++", "-std=c++20", "-O2", "-o", out, *sources, "-lmariadb", "-lfmt", "-lhttp_parser",
        "-pthread"]),
}
kHeaders = ["site_settings.h", "request_log.h", "world_row.h"]


def BuildPeer(name, out_dir):
    """Builds bench/peer_sites' site name into out_dir unless it is newer than its sources and
    the shared headers; returns the executable."""
    sources, argv = kBuilds[name]
    out_dir = os.path.abspath(out_dir)
    paths = [os.path.join(kSites, source) for source in sources]
    out = os.path.join(out_dir, name)
    newest = max(os.path.getmtime(path) for path in
                 paths + [os.path.join(kSites, header) for header in kHeaders])
    if os.path.exists(out) and os.path.getmtime(out) > newest:
        return out
    os.makedirs(out_dir, exist_ok=True)
    subprocess.run(argv(paths, out, os.path.join(out_dir, "go-cache")), check=True, cwd=kSites)
    return out


class BuiltPeer:
    """A compiled site on port with threads threads (GOMAXPROCS for Go), serving run_dir's files
    and the account's table world of rows rows, a line per request in log_path; output in
    run_dir/logs/<name>-<tag>.{out,err}."""

    def __init__(self, binary, run_dir, port, threads, pool_size, account, rows, tag, log_path,
                 cpus=None):
        name = os.path.basename(binary)
        env = {"PORT": str(port), "THREADS": str(threads), "GOMAXPROCS": str(threads),
               "POOL_SIZE": str(pool_size), "ROOT": run_dir.path, "ROWS": str(rows),
               "SERVER_NAME": f"{kAppName} {kAppVersion}", "APP_TAGLINE": kTagline,
               "LOG_PATH": log_path, **account.Environment()}
        logs = run_dir.Join("logs")
        self.process = Process(WithEnvironment(env, [binary]), run_dir.path,
                               os.path.join(logs, f"{name}-{tag}.out"),
                               os.path.join(logs, f"{name}-{tag}.err"), cpus)

    def Stop(self):
        self.process.Stop()
