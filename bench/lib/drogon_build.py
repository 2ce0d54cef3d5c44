"""BuildDrogonSite: Drogon built from the shared source archive into the bench's peers folder,
once, and the bench's Drogon site built against it."""

import hashlib
import os
import shutil
import subprocess
import tarfile

from debian_packages import EnsureDebianPackages

kRepo = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
kArchiveName = "drogon-1.9-src.tar.gz"
kSite = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "../peer_sites/drogon"))
# What Drogon's build needs from Debian, by a file each package installs.
kPackages = {
    "libjsoncpp-dev": "/usr/include/jsoncpp/json/json.h",
    "uuid-dev": "/usr/include/uuid/uuid.h",
    "zlib1g-dev": "/usr/include/zlib.h",
    "libssl-dev": "/usr/include/openssl/ssl.h",
}
# Only the HTTP framework: no database clients, tools, examples or tests.
kDrogonOptions = ["-DBUILD_CTL=OFF", "-DBUILD_EXAMPLES=OFF", "-DBUILD_ORM=OFF",
                  "-DBUILD_YAML_CONFIG=OFF", "-DBUILD_TESTING=OFF", "-DBUILD_BROTLI=OFF",
                  "-DBUILD_C-ARES=OFF", "-DCMAKE_CXX_STANDARD=20"]
kStamp = ".built-from"


def FindArchive():
    """The source archive in shared/peers/ beside the repository or beside one of its parents (a
    worktree sits deeper than the main checkout)."""
    folder = kRepo
    while True:
        candidate = os.path.join(os.path.dirname(folder), "shared", "peers", kArchiveName)
        if os.path.exists(candidate):
            return candidate
        if os.path.dirname(folder) == folder:
            raise FileNotFoundError(f"no shared/peers/{kArchiveName} beside {kRepo} or above it")
        folder = os.path.dirname(folder)


def ArchiveDigest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as archive:
        for block in iter(lambda: archive.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def Run(argv, log):
    """Runs argv with its output appended to log; on failure the log's tail goes to stderr."""
    with open(log, "a") as out:
        done = subprocess.run(argv, stdout=out, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        with open(log) as out:
            print("".join(out.readlines()[-30:]), end="")
        raise subprocess.CalledProcessError(done.returncode, argv)


def InstallDrogon(out_dir):
    """Drogon's install prefix under out_dir, built from the archive unless the prefix already
    holds a build of the same archive."""
    prefix = os.path.join(out_dir, "drogon")
    archive_path = FindArchive()
    digest = ArchiveDigest(archive_path)
    stamp = os.path.join(prefix, kStamp)
    if os.path.exists(stamp) and open(stamp).read() == digest:
        return prefix
    EnsureDebianPackages({name: (lambda path=path: os.path.exists(path))
                          for name, path in kPackages.items()})
    source = os.path.join(out_dir, "drogon-src")
    build = os.path.join(out_dir, "drogon-build")
    for stale in (source, build, prefix):
        shutil.rmtree(stale, ignore_errors=True)
    os.makedirs(out_dir, exist_ok=True)
    with tarfile.open(archive_path) as archive:
        # Plain files and folders only, where this Python can check that.
        safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        archive.extractall(out_dir, **safe)
    log = os.path.join(out_dir, "drogon-build.log")
    print(f"building Drogon from {archive_path} (a few minutes; log in {log})",
          flush=True)
    Run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         f"-DCMAKE_INSTALL_PREFIX={prefix}", *kDrogonOptions], log)
    Run(["cmake", "--build", build, "-j4", "--target", "install"], log)
    with open(stamp, "w") as out:
        out.write(digest)
    return prefix


def BuildDrogonSite(out_dir):
    """Builds bench/peer_sites/drogon against Drogon (built first when needed) into out_dir;
    returns the executable. Ninja rebuilds the site only when its sources changed."""
    out_dir = os.path.abspath(out_dir)
    prefix = InstallDrogon(out_dir)
    build = os.path.join(out_dir, "drogon-site")
    log = os.path.join(out_dir, "drogon-site.log")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        Run(["cmake", "-S", kSite, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             f"-DCMAKE_PREFIX_PATH={prefix}"], log)
    Run(["cmake", "--build", build], log)
    return os.path.join(build, "drogon_site")


def DrogonVersion(out_dir):
    """The version of the Drogon installed under out_dir, as its header states it."""
    header = os.path.join(os.path.abspath(out_dir), "drogon", "include", "drogon", "version.h")
    with open(header) as text:
        for line in text:
            if line.startswith("#define DROGON_VERSION "):
                return line.split('"')[1]
    return "unknown"
