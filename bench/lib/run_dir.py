"""RunDir: a temporary run directory of the server, as an operator would lay it out."""

import os
import secrets
import shutil
import tempfile

# The files every benchmark serves, by URL path: a small public asset, a large static file and a
# path that exists nowhere (the fallback page answers it).
kSmallFile = "/bench-4k.txt"
kLargeFile = "/bench-1m.bin"
kMissingPath = "/no/such/page"

kTagline = "a frame to grow a site on"
kAppName = "trellis"
kAppVersion = "0.1.0"

kConfigTemplate = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               "../../tests/support/server_config.ini")


def TestConfig():
    """The keys and values of tests/support/server_config.ini, the configuration the tests write
    too, in file order: strings as str, integers as int."""
    config = {}
    with open(kConfigTemplate) as template:
        for line in template:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, value = line.split(" = ", 1)
            config[key] = value[1:-1] if value.startswith('"') else int(value)
    return config


def TomlValue(value):
    """The TOML form of a str or int, escaped as the tests' writer escapes it."""
    if isinstance(value, int):
        return str(value)
    escaped = value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{escaped}"'


class RunDir:
    """A temporary directory with conf/, public/, static/, logs/ and db/ (for the private
    database). Directories are world-readable so that nginx workers, which drop to an unprivileged
    user, can read the same files; conf/ and db/ hold secrets and stay private."""

    def __init__(self, repo):
        self.path = tempfile.mkdtemp(prefix="trellis-bench-")
        os.chmod(self.path, 0o755)
        for sub, mode in (("conf", 0o700), ("public", 0o755), ("static", 0o755),
                          ("static/templates", 0o755), ("logs", 0o755), ("nginx", 0o755)):
            os.makedirs(self.Join(sub), exist_ok=True)
            os.chmod(self.Join(sub), mode)
        self.db_dir = self.Join("db")
        self._WriteFiles(repo)

    def Join(self, relative):
        return os.path.join(self.path, relative)

    def _WriteFiles(self, repo):
        line = b"trellis benchmark payload: 4 KiB of plain text for the small-file case.\n"
        small = (line * (4096 // len(line) + 1))[:4096]
        self._Write("public" + kSmallFile, small)
        self._Write("static" + kLargeFile, os.urandom(1 << 20))
        fallback = os.path.join(repo, "static/templates/404.html")
        if os.path.exists(fallback):
            shutil.copyfile(fallback, self.Join("static/templates/404.html"))
        else:
            # Until the repository ships its page: a stand-in of a typical size.
            self._Write("static/templates/404.html",
                        b"<!DOCTYPE html>\n<html><head><title>Not found</title></head>"
                        b"<body><h1>Page not found</h1></body></html>\n")
        os.chmod(self.Join("static/templates/404.html"), 0o644)

    def _Write(self, relative, data):
        with open(self.Join(relative), "wb") as out:
            out.write(data)
        os.chmod(self.Join(relative), 0o644)

    def WriteConfig(self, port, thread_limit, db_source, extra=()):
        """Writes conf/config.ini for production mode on port with the given thread limit, and
        the extra key = value lines: the test configuration with the benchmark's own values."""
        config = TestConfig()
        config.update({
            "EnvMode": "live",
            "GoMaxProcs": int(thread_limit),
            "ServerPort": str(port),
            "ServerAppName": kAppName,
            "ServerAppVersion": kAppVersion,
            "ServerAppTagline": kTagline,
            "DbSource": db_source,
            "DbSourceDevMode": db_source,
            "CookieSecret": secrets.token_hex(32),
        })
        lines = [f"{key} = {TomlValue(value)}" for key, value in config.items()]
        path = self.Join("conf/config.ini")
        with open(path, "w") as out:
            out.write("\n".join([*lines, *extra]) + "\n")
        os.chmod(path, 0o600)

    def Remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
