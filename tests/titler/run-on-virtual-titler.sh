#!/bin/sh
# Runs a test program against virtual-titler: starts it on a pseudo-terminal,
# maps COM<number> to it, puts settings beside the line on the port that
# configuring it must leave alone, runs the program with ORB_TITLER_PORT set,
# then stops virtual-titler and checks what it saw: the commands it decoded
# must be the expected file's lines, the line must have been set to
# 9600 baud, 8N2, and (natively) no setting beside the line may have changed
# while the program ran.
#
# usage: run-on-virtual-titler.sh native|wine VIRTUAL_TITLER NUMBER EXPECTED -- PROGRAM [ARG...]
#   native  maps the port in $XDG_CONFIG_HOME/orbilane/dosdevices, in a
#           folder of the run's own
#   wine    maps it in $WINEPREFIX/dosdevices; PROGRAM is the emulator and
#           the Windows program, which the prefix is made with if need be.
#           Wine sets a raw line of its own around our settings, so only the
#           line report's start is checked there, not the settings beside it.
# Exits 77 (skipped) when VIRTUAL_TITLER has not been built.
set -u
mode=$1 tool=$2 number=$3 expected=$4
shift 4
[ "${1:-}" = "--" ] && shift

if [ ! -x "$tool" ]; then
  echo "virtual-titler is not built at $tool (build the linux preset first)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orb-titler-line.XXXXXX")
titler_pid=
stop_titler() {
  if [ -n "$titler_pid" ]; then
    kill -TERM "$titler_pid" 2>/dev/null
    wait "$titler_pid" 2>/dev/null
    titler_pid=
  fi
}
trap 'stop_titler; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAILED: $*"
  echo "--- virtual-titler printed:"
  cat "$work/titler.out" "$work/titler.err" 2>/dev/null
  exit 1
}

case $mode in
  native)
    XDG_CONFIG_HOME=$work/config
    export XDG_CONFIG_HOME
    link=$XDG_CONFIG_HOME/orbilane/dosdevices/com$number
    line_report='^line 9600 8N2$'
    ;;
  wine)
    link=${WINEPREFIX:?WINEPREFIX must name the prefix}/dosdevices/com$number
    line_report='^line 9600 8N2'
    # Wine's set-up of a new prefix spins for ever on a COM link to a
    # pseudo-terminal: the prefix is made first (by the emulator, $1, under
    # its lock), and the link only once no set-up is under way.
    rm -f "$link"
    if [ ! -f "$WINEPREFIX/.orb-prefix-ready" ]; then
      "$1" cmd.exe /c exit >/dev/null 2>&1 || fail "could not make the wine prefix"
    fi
    flock "$WINEPREFIX.lock" true 2>/dev/null
    ;;
  *) echo "unknown mode: $mode"; exit 2 ;;
esac

# Waits until virtual-titler has printed COUNT lines matching PATTERN.
await_titler() {
  pattern=$1 count=$2 what=$3
  tries=0
  until [ "$(grep -c -- "$pattern" "$work/titler.out" 2>/dev/null)" -ge "$count" ]; do
    kill -0 "$titler_pid" 2>/dev/null || fail "virtual-titler ended before it printed $what"
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "virtual-titler printed no $what in 10 s"
    sleep 0.05
  done
}

# virtual-titler reports the line's settings when it starts and then each
# change it sees. It looks every few milliseconds, so changes made close
# together show as one: had it not yet seen stty's settings when the program
# set the line, the two would show as a program that changed settings beside
# the line. So each step waits for virtual-titler's report of the one before:
# its start, then stty's settings, and only then does the program run.
# A long quiet time: the writer sends init in two writes, and on a loaded
# machine the second can come more than the default 50 ms after the first,
# which would end the command there.
"$tool" --quiet-ms 2000 --link "$link" >"$work/titler.out" 2>"$work/titler.err" &
titler_pid=$!
await_titler '^virtual-titler: ' 1 "device"
await_titler '^line ' 1 "starting line report"
slave=$(sed -n 's/^virtual-titler: //p' "$work/titler.out")

# Flow control and an odd XON character, as a user's stty might have left them.
stty -F "$slave" crtscts start '^A' || fail "stty on $slave"
await_titler '^line .* (other settings changed)$' 1 "report of stty's settings"
before_program=$(wc -l <"$work/titler.out")

ORB_TITLER_PORT=COM$number "$@"
status=$?
stop_titler

[ "$status" -eq 0 ] || fail "the test program exited with $status"
tail -n +"$((before_program + 1))" "$work/titler.out" | grep '^line ' >"$work/program-lines"
grep -Eq "$line_report" "$work/program-lines" || fail "no line report matching '$line_report' while the program ran"
if [ "$mode" = native ] && grep -q '(other settings changed)' "$work/program-lines"; then
  fail "the program changed a setting beside the line"
fi
grep -E '^(init|timestamp|garbage)' "$work/titler.out" >"$work/decoded"
cmp -s "$work/decoded" "$expected" || {
  diff "$expected" "$work/decoded"
  fail "virtual-titler decoded other commands than $expected"
}
exit 0
