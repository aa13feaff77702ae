#!/bin/sh
# Runs a titling test program with a COM port mapped to virtual-titler, and
# lets the program cut the line and restore it while it runs.
#
# usage: run-with-titler.sh native|wine VIRTUAL_TITLER NUMBER -- PROGRAM [ARG...]
#
# The program finds in its environment:
#   ORB_TITLER_PORT     COM<NUMBER>, mapped as tests/support/titler-line.sh maps
#                       it (natively through a private XDG_CONFIG_HOME, under
#                       wine through $WINEPREFIX/dosdevices)
#   ORB_TITLER_LOG      the file virtual-titler prints its decoded commands to
#                       (appended to by every virtual-titler of the run)
#   ORB_TITLER_CONTROL  a folder for requests: a file "cut" there ends
#                       virtual-titler (its pseudo-terminal goes, so a write to
#                       the open port fails) and "cut" is renamed "cut.done";
#                       a file "restore" starts a new one on the same COM
#                       number, then it is renamed "restore.done"; a file
#                       "mark" has virtual-titler print the line "mark" after
#                       every command written so far (a timestamp waiting
#                       for the quiet time included), then it is renamed
#                       "mark.done"
# Under wine the two paths are given in the Windows form (Z:\...).
# Exits 77 (skipped) when VIRTUAL_TITLER has not been built, otherwise with
# the program's exit status.
set -u
mode=$1 tool=$2 number=$3
shift 3
[ "${1:-}" = "--" ] && shift
work_name=titling
. "$(dirname "$0")/../support/titler-line.sh"

program_pid=
stop_program() {
  if [ -n "$program_pid" ]; then
    kill -TERM "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
}
cleanup_first=stop_program

windows_path() {
  printf 'Z:%s' "$(printf '%s' "$1" | sed 's|/|\\|g')"
}

mkdir -p "$work/control"
map_com_port "$@"
case $mode in
  native)
    ORB_TITLER_LOG=$titler_out
    ORB_TITLER_CONTROL=$work/control
    ;;
  wine)
    ORB_TITLER_LOG=$(windows_path "$titler_out")
    ORB_TITLER_CONTROL=$(windows_path "$work/control")
    ;;
esac
export ORB_TITLER_LOG ORB_TITLER_CONTROL
ORB_TITLER_PORT=COM$number
export ORB_TITLER_PORT

start_titler
"$@" &
program_pid=$!
while kill -0 "$program_pid" 2>/dev/null; do
  if [ -e "$work/control/cut" ]; then
    stop_titler
    mv "$work/control/cut" "$work/control/cut.done"
  fi
  if [ -e "$work/control/restore" ]; then
    stop_titler
    start_titler
    mv "$work/control/restore" "$work/control/restore.done"
  fi
  if [ -e "$work/control/mark" ]; then
    marks=$(grep -c '^mark$' "$titler_out")
    kill -USR1 "$titler_pid"
    await_titler '^mark$' $((marks + 1)) "mark"
    mv "$work/control/mark" "$work/control/mark.done"
  fi
  sleep 0.05
done
wait "$program_pid"
status=$?
program_pid=
exit "$status"
