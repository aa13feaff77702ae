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
work_name=titler-line
. "$(dirname "$0")/../support/titler-line.sh"

map_com_port "$@"
case $mode in
  native) line_report='^line 9600 8N2$' ;;
  wine) line_report='^line 9600 8N2' ;;
esac

# virtual-titler reports the line's settings when it starts and then each
# change it sees. It looks every few milliseconds, so changes made close
# together show as one: had it not yet seen stty's settings when the program
# set the line, the two would show as a program that changed settings beside
# the line. So each step waits for virtual-titler's report of the one before:
# its start, then stty's settings, and only then does the program run.
start_titler
await_titler '^line ' 1 "starting line report"
slave=$(sed -n 's/^virtual-titler: //p' "$titler_out")

# Flow control and an odd XON character, as a user's stty might have left them.
stty -F "$slave" crtscts start '^A' || fail "stty on $slave"
await_titler '^line .* (other settings changed)$' 1 "report of stty's settings"
before_program=$(wc -l <"$titler_out")

ORB_TITLER_PORT=COM$number "$@"
status=$?
stop_titler

[ "$status" -eq 0 ] || fail "the test program exited with $status"
tail -n +"$((before_program + 1))" "$titler_out" | grep '^line ' >"$work/program-lines"
grep -Eq "$line_report" "$work/program-lines" || fail "no line report matching '$line_report' while the program ran"
if [ "$mode" = native ] && grep -q '(other settings changed)' "$work/program-lines"; then
  fail "the program changed a setting beside the line"
fi
grep -E '^(init|timestamp|garbage)' "$titler_out" >"$work/decoded"
cmp -s "$work/decoded" "$expected" || {
  diff "$expected" "$work/decoded"
  fail "virtual-titler decoded other commands than $expected"
}
exit 0
