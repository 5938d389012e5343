#!/bin/sh
# Installs the Debian packages that building and testing the suite need, when any
# is missing: apt-get, through sudo when not root. Says clearly what it cannot do.
need=""
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg -s "$1" >/dev/null 2>&1; }

have_cmd cmake    || need="$need cmake"
have_cmd g++      || need="$need g++"
# CI builds with clang too (warnings as errors), and the fuzz targets need it.
have_cmd clang++  || need="$need clang"
# CI checks the house style of the changed lines with git clang-format.
have_cmd git-clang-format || need="$need clang-format"
# The libFuzzer runtime of clang, for the fuzz targets that make check runs.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 || need="$need libclang-rt-dev"
have_cmd make     || need="$need make"
have_cmd tmux     || need="$need tmux"
have_cmd python3  || need="$need python3"
have_cmd uudecode || need="$need sharutils"
# The reference decoder the korvane tests compare with.
have_cmd uudeview || need="$need uudeview"
# Time zones for the tests of dates with their true offset.
[ -f /usr/share/zoneinfo/Europe/Berlin ] || need="$need tzdata"
# Real peers of the whole-program tests: an outside pager and UUCP's uux.
have_cmd less     || need="$need less"
have_cmd uux      || need="$need uucp"
# The mail system that UUCP mail is delivered into (a private instance of the tests).
[ -x /usr/sbin/postfix ] && [ -x /usr/sbin/rmail ] || need="$need postfix"
# The print spooler of the printing tests (a private scheduler of their own).
[ -x /usr/sbin/cupsd ] || need="$need cups-daemon"
have_cmd lp       || need="$need cups-client"
have_cmd lpr      || need="$need cups-bsd"
# Peers of the mailbox tests: mutt judges every mailbox written, procmail delivers
# while write-backs run; script (util-linux) gives mutt its terminal.
have_cmd mutt     || need="$need mutt"
have_cmd procmail || need="$need procmail"
have_cmd script   || need="$need bsdutils"
# The manual pages are linted and rendered by the tests.
have_cmd mandoc   || need="$need mandoc"
have_cmd man      || need="$need man-db"
# make deb and its check: dpkg-shlibdeps for the dependencies, lintian for the rules.
have_cmd dpkg-shlibdeps || need="$need dpkg-dev"
have_cmd lintian  || need="$need lintian"
[ -f /usr/include/ncursesw/ncurses.h ] || [ -f /usr/include/ncursesw/curses.h ] || need="$need libncurses-dev"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -d /usr/src/googletest ] || [ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] || [ -f /usr/lib/libgtest.a ] || need="$need googletest"

[ -z "$need" ] && exit 0

echo "Installing missing packages:$need"
if [ "$(id -u)" = 0 ]; then
  SUDO=""
elif have_cmd sudo; then
  SUDO="sudo"
else
  echo "Cannot install$need: not root and no sudo. Install them by hand and run make again." >&2
  exit 1
fi
# Postfix without questions and without setting up the machine's own mail system: the
# tests run an instance of their own.
case " $need " in
*" postfix "*)
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections ;;
esac
if ! $SUDO apt-get update -qq || ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need; then
  echo "apt-get could not install$need. Install them by hand and run make again." >&2
  exit 1
fi
