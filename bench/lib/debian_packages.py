"""EnsureDebianPackages: installs the Debian packages a benchmark needs when they are missing."""

import os
import subprocess
import sys


def EnsureDebianPackages(wanted):
    """wanted maps a package name to a check that returns True when it is usable. Installs the
    missing ones with apt-get as root, else names them and ends the run. A package whose
    configuration script fails (gunicorn's asks for a system user a container may lack) still
    counts when its check passes afterwards."""
    missing = [name for name, present in wanted.items() if not present()]
    if not missing:
        return
    if os.getuid() != 0:
        sys.exit(f"missing Debian packages: {' '.join(missing)} (apt-get install them)")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing],
                   env=env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    still = [name for name in missing if not wanted[name]()]
    if still:
        sys.exit(f"apt-get could not install: {' '.join(still)}")


def HasModule(python, module):
    """A check for EnsureDebianPackages: whether python imports module."""
    return lambda: subprocess.run([python, "-c", f"import {module}"],
                                  capture_output=True).returncode == 0
