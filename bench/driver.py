# Builds bench/writeback_driver.cpp against the libraries of a release build, once per
# benchmark run, into the given directory; returns the path of the driver.
import os
import subprocess
import sys

import benchlib as b


def build_driver(build, work):
    libs = [os.path.join(build, "ruvex", "libruvexlib.a"), os.path.join(build, "platform", "libplatform.a")]
    for lib in libs:
        if not os.path.exists(lib):
            sys.exit("bench: %s missing (build the release preset first)" % lib)
    try:
        curses = subprocess.run(["pkg-config", "--libs", "ncursesw"], capture_output=True, text=True,
                                check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        curses = ["-lncursesw"]
    driver = os.path.join(work, "driver")
    subprocess.run(["g++", "-std=c++20", "-O2", "-I" + b.SRC, os.path.join(b.SRC, "bench", "writeback_driver.cpp")]
                   + libs + curses + ["-o", driver], check=True)
    return driver
