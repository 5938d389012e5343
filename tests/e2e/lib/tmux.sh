# What the whole-program tests on a real terminal share: the built ruvex, a temporary
# directory with a test home, one tmux server per run of ruvex, and helpers that read
# the pane and wait for texts. Sourced by the tests/e2e/*_e2e.sh scripts after `set -u`.

BIN="${RUVEX_BINARY_DIR:?}/ruvex/ruvex"
SRC="${RUVEX_SOURCE_DIR:?}"

# e2e_init NAME: checks that tmux and the binary are there (a missing tmux skips the
# script: exit code 77, which ctest counts as skipped), makes $tmp ("ruvex-NAME-XXXXXX") and the test home $home with the shipped
# catalogue, and removes both and every tmux server started here at exit.
e2e_init() {
  command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
  [ -x "$BIN" ] || { echo "FAIL: no binary at $BIN"; exit 1; }
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/ruvex-$1-XXXXXX")
  sock_base="ruvex-$1-$$"
  runs=0
  sock="$sock_base-0"
  trap e2e_cleanup EXIT
  home="$tmp/home"
  mkdir -p "$home" "$tmp/mail" "$tmp/queue"
  cp "$SRC/share/ruvex.msg" "$home/ruvex.msg"
  fail=0
}

e2e_cleanup() {
  for n in $(seq 1 "$runs"); do tmux -L "$sock_base-$n" kill-server 2>/dev/null; done
  rm -rf "$tmp"
}

# write_rc LINE...: a ruvex.rc for the test home that names the temporary mail and
# queue directories, both hosts, a UUCP hand-over that does nothing and the built-in
# editor, followed by the given lines.
write_rc() {
  {
    echo "smtp $tmp/mail"
    echo "queuedir $tmp/queue"
    echo "host ham.example"
    echo "uucphost uucp.example"
    echo "uucpcall \"true \$\""
    echo "edit builtin+"
    for line in "$@"; do echo "$line"; done
  } > "$home/ruvex.rc"
}

# Catalogue texts of the test home: text NAME (its MSG_ name of ruvex/core/texts.h) or
# text N, without its quotes and final line end, and the command letter at position N
# of the command-key list (text 83; a later line wins).
text() {
  local n=$1
  case $n in
  MSG_*) n=$(sed -n "s/^ *X($1, *\([0-9]*\),.*/\1/p" "$SRC/ruvex/core/texts.h") ;;
  esac
  [ -n "$n" ] || { echo "FAIL: no catalogue text named $1" >&2; return 1; }
  sed -n "s/^$n:\"\\(.*\\)\"\$/\\1/p" "$home/ruvex.msg" | sed 's/\\r\\n$//; s/\\n$//'
}
key() {
  local keys
  keys=$(grep '^83:' "$home/ruvex.msg" | tail -1 | cut -d: -f2-)
  printf '%s' "${keys:$(($1 - 1)):1}"
}

ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }

# tmux_session COMMAND: runs COMMAND on an 80 x 25 terminal (or $pane_cols x
# $pane_rows when set) of a new tmux server (the previous one is ended); the session
# stays open after it so that the pane can still be read. $tmp/exit is removed
# first, for the command to write.
tmux_session() {
  tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="$sock_base-$runs"
  rm -f "$tmp/exit"
  tmux -L "$sock" -f /dev/null new-session -d -x "${pane_cols:-80}" -y "${pane_rows:-25}" "$1; sleep 600"
}

# ruvex_command ARG...: the command line that runs the built ruvex with the test home,
# none of the user's ruvex settings, /bin/sh as the shell and fast start-up waits.
ruvex_command() {
  local args=""
  for a in "$@"; do args="$args '$a'"; done
  printf "env -u RUVEX -u MAILBOX -u COMSPEC -u EDITOR HOME='%s' SHELL=/bin/sh TZ=UTC RUVEX_TEST_FAST=1 ASAN_OPTIONS=detect_leaks=0 '%s'%s" \
    "$home" "$BIN" "$args"
}

# start ARG...: ruvex in ${run_dir:-$home} on a new tmux server; its exit code goes
# to $tmp/exit.
start() {
  tmux_session "cd '${run_dir:-$home}' && $(ruvex_command "$@"); echo \$? > '$tmp/exit'"
}

# wait_exit: waits up to WAIT_FLOOR seconds for ruvex to end, prints its exit code
# ("none" when it has not ended) and succeeds when it has.
wait_exit() {
  for _ in $(seq 1 $(( ${WAIT_FLOOR:-20} * 5 ))); do [ -f "$tmp/exit" ] && break; sleep 0.2; done
  if [ -f "$tmp/exit" ]; then cat "$tmp/exit"; else echo none; return 1; fi
}

pane() { tmux -L "$sock" capture-pane -p 2>/dev/null; }
row() { pane | sed -n "$1p"; }

# wait_for TEXT [SECONDS]: waits until the pane shows TEXT (10 s by default). A wait
# is never shorter than WAIT_FLOOR seconds, 20 unless set: a screen that is right ends it
# at once, so only a failing test waits that long, and a loaded machine fails none.
WAIT_FLOOR=${WAIT_FLOOR:-20}
wait_for() {
  local secs=${2:-10}
  [ "${secs%.*}" -ge "$WAIT_FLOOR" ] 2>/dev/null || secs=$WAIT_FLOOR
  local tries=$(( ${secs%.*} * 10 ))
  for _ in $(seq 1 "$tries"); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# wait_until CONDITION [SECONDS]: waits until the shell CONDITION holds (10 s by
# default, never under WAIT_FLOOR): screens are read when they show what is
# expected, never after a guess.
wait_until() {
  local secs=${2:-10}
  [ "${secs%.*}" -ge "$WAIT_FLOOR" ] 2>/dev/null || secs=$WAIT_FLOOR
  local tries=$(( ${secs%.*} * 10 ))
  for _ in $(seq 1 "$tries"); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}
# wait_row N REGEX [SECONDS]: waits until row N of the pane matches REGEX.
wait_row() { wait_until "row $1 | grep -Eq -- $(printf '%q' "$2")" "${3:-10}"; }
# wait_gone TEXT [SECONDS]: waits until the pane no longer shows TEXT.
wait_gone() { wait_until "! pane | grep -qF -- $(printf '%q' "$1")" "${2:-10}"; }
# wait_joined TEXT [SECONDS]: as wait_for, with rows that wrapped joined again.
wait_joined() {
  wait_until "tmux -L \"\$sock\" capture-pane -pJ 2>/dev/null | grep -qF -- $(printf '%q' "$1")" "${2:-10}"
}

# send KEY...: keys as tmux names them, then a pause for the screen to follow.
send() { tmux -L "$sock" send-keys "$@"; sleep 0.4; }
# line TEXT: TEXT typed literally and Enter.
line() { tmux -L "$sock" send-keys -l -- "$1"; tmux -L "$sock" send-keys Enter; sleep 0.3; }
