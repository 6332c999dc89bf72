# Shell helpers of the example hosts' checks, sourced by each check script once it has set `work`, the folder it
# works in. A command's standard output and error go to $work/out.txt and $work/err.txt.

# A command that fails outside a test (set -e) ends the checks saying which, and where.
set -E
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR

# fail <what went wrong>: ends the checks with the message and the last command's standard error.
fail() {
  echo "FAIL: $*" >&2
  cat "$work/err.txt" >&2 2> /dev/null || true
  exit 1
}

# expect_refusal <text the message must hold> <command...>: the command fails with an exit status that is not a
# signal's (no abort, no crash) and says the text on standard error; the status is left in $status.
expect_refusal() {
  local text=$1
  shift
  status=0
  "$@" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  ((status != 0 && status < 128)) || fail "exit status $status: $*"
  grep -qF -- "$text" "$work/err.txt" || fail "no '$text' in the message: $*"
}

# expect_exit <exit status> <text the message must hold> <command...>
expect_exit() {
  local want=$1
  shift
  expect_refusal "$@"
  ((status == want)) || fail "exit status $status, not $want: ${*:2}"
}

# within <command...>: succeeds once the command does, trying for twenty seconds at most.
within() {
  for _ in $(seq 1000); do
    if "$@"; then return 0; fi
    sleep 0.02
  done
  return 1
}

# signals_taken <pid>: the process has taken every signal sent to it (none is pending), or has ended.
signals_taken() {
  ! grep -E '^(SigPnd|ShdPnd):' "/proc/$1/status" 2> /dev/null | grep -qv ':[[:space:]]*0*$'
}

# end_of <pid>: waits for a background child to end, twenty seconds at most; its exit status is left in $status.
end_of() {
  within sh -c '! kill -0 "$1" 2> /dev/null' sh "$1" || fail "process $1 did not end"
  status=0
  wait "$1" || status=$?
}

# ended_within <seconds> <pid>: waits for a background child to end, at most that long; its exit status is left in
# $status.
ended_within() {
  local tries=$(($1 * 50))
  for _ in $(seq "$tries"); do
    kill -0 "$2" 2> /dev/null || break
    sleep 0.02
  done
  kill -0 "$2" 2> /dev/null && fail "process $2 did not end within $1 s"
  status=0
  wait "$2" || status=$?
}

# A script without job control starts its background commands with SIGINT (and SIGQUIT) ignored, which the hosts
# then keep ignored, as they must: a command started as "${stoppable[@]}" host ... & takes SIGINT as from a terminal.
stoppable=(env --default-signal=INT)

# as_user <command...>: runs the command as an unprivileged user when the checks run as root (as in CI), so that
# permissions bind it; as the user running the checks otherwise.
as_user() {
  if (($(id -u) == 0)); then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}
