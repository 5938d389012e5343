# The writeback driver (bench/writeback_driver.cpp), built by CMake with the release
# build; returns its path.
import os
import sys


def build_driver(build, work):
    driver = os.path.join(build, "bench", "writeback_driver")
    if not os.access(driver, os.X_OK):
        sys.exit("bench: %s missing (build the release preset first)" % driver)
    return driver
