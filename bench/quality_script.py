"""What the quality scripts under bench/ share: the Debian packages they need (ffmpeg, python3-matplotlib with numpy),
installed when missing and the script runs as root (the library's own build and CI do not need them), and the
table each writes between its markers in bench/README.md."""

import os
import subprocess
import sys


def ensure_packages():
    missing = []
    if subprocess.run(["sh", "-c", "command -v ffmpeg"], capture_output=True).returncode != 0:
        missing.append("ffmpeg")
    try:
        import matplotlib  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        missing.append("python3-matplotlib")
    if not missing:
        return
    if os.getuid() != 0:
        sys.exit("missing: %s (apt-get install %s)" % (", ".join(missing), " ".join(missing)))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(["apt-get", "install", "-y", "-qq"] + missing, check=True, env=env, stdout=subprocess.DEVNULL)
    if "python3-matplotlib" in missing:  # the modules are importable from a fresh interpreter only
        os.execv(sys.executable, [sys.executable] + sys.argv)


def write_readme_section(begin_mark, end_mark, text):
    """Replaces what lies between the two markers in bench/README.md by the text."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")
    with open(path) as f:
        readme = f.read()
    begin, end = readme.find(begin_mark), readme.find(end_mark)
    if begin < 0 or end < begin:
        sys.exit("%s lacks the markers %s and %s" % (path, begin_mark, end_mark))
    readme = readme[:begin + len(begin_mark)] + "\n" + text + "\n" + readme[end:]
    with open(path, "w") as f:
        f.write(readme)
