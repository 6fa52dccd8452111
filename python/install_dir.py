"""Prints where, relative to an install prefix, this interpreter finds
packages installed under that prefix:  python3 install_dir.py PREFIX

Debian's python3 searches /usr/local/lib/python3.X/dist-packages and
/usr/lib/python3/dist-packages (among others), not the directory its
sysconfig names for a bare prefix, so the answer comes from the directories
the interpreter really searches. A prefix it does not search gets the layout
it would use under /usr/local, or the standard lib/python3.X/site-packages.
"""

import os
import site
import sys
import sysconfig


def searched_under(prefix):
    prefix = os.path.normpath(prefix)
    found = []
    for directory in site.getsitepackages():
        relative = os.path.relpath(os.path.normpath(directory), prefix)
        # /usr/local is a prefix of its own, not a part of /usr's tree.
        if not relative.startswith(os.pardir) and not relative.startswith("local" + os.sep):
            found.append(relative)
    return found


def install_dir(prefix):
    for candidate in (prefix, "/usr/local"):
        found = searched_under(candidate)
        if found:
            return found[0]
    base = os.sep + "prefix"
    return os.path.relpath(sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": base, "base": base}), base)


if __name__ == "__main__":
    print(install_dir(sys.argv[1]))
