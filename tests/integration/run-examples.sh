#!/usr/bin/env bash
# The two example programs as a user runs them: quorvex-sim on its own ports
# (26200 and 26100), then each example against it. kovane-timestamp must print
# its COUNT timestamps, rising; kovane-streams must list the server's objects,
# print a line for each second it watched, and see records of every kind.
#
#   run-examples.sh BIN_DIR
set -uo pipefail
bin=$1
. "$(dirname "$0")/../support/quorvex-sim.sh"
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }

# Another test run on this computer may hold the fixed ports a while.
start_quorvex_sim "$work/sim.out" "$bin/quorvex-sim" --lifetime 60 --wait-for-ports 60
[ "${sim_query_port:-} ${sim_command_port:-}" = "26200 26100" ] || fail "quorvex-sim did not start on 26200 and 26100"

timeout 30 "$bin/kovane-timestamp" localhost 5 >"$work/timestamp.out" 2>&1 || fail "kovane-timestamp exited $?"
grep -q "^connected to Quorvex Simulator" "$work/timestamp.out" || fail "kovane-timestamp did not say where it connected"
grep -E '^[0-9]+$' "$work/timestamp.out" >"$work/stamps"
[ "$(wc -l <"$work/stamps")" -eq 5 ] || fail "kovane-timestamp did not print 5 timestamps"
sort -n -c "$work/stamps" 2>/dev/null || fail "the timestamps do not rise"

timeout 30 "$bin/kovane-streams" localhost 2 >"$work/streams.out" 2>&1 || fail "kovane-streams exited $?"
grep -q "objects:" "$work/streams.out" || fail "kovane-streams did not list the objects"
lines=$(grep -c '^ *SE ' "$work/streams.out")
[ "$lines" -ge 2 ] || fail "kovane-streams printed $lines lines of records, not 2"
# Every kind's records arrived. Not required in each second: on a loaded
# machine a second may pass in which the program does not get to run.
for kind in SE ST TT CSC EV VT; do
    grep '^ *SE ' "$work/streams.out" | grep -qE "(^| )$kind +[1-9]" || fail "kovane-streams received no $kind records"
done
echo "examples: kovane-timestamp printed 5 rising timestamps; kovane-streams saw records of every kind"
