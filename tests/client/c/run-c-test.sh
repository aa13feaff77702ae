#!/usr/bin/env bash
# Runs the C interface's test program against three quorvex-sim servers on
# free ports: one as it comes, one whose SE stream resets after a known number
# of records, and one that answers "-GetTimestamp" in a frame of another
# version.
#
#   run-c-test.sh TEST-PROGRAM QUORVEX-SIM [RUNNER...]
#
# With a RUNNER (the Windows build's emulator, a program and any arguments of
# its own) both programs run through it; the test finds kovane.dll beside
# itself.
set -uo pipefail

test_program=$1
sim=$2
runner=("${@:3}")
reset_after=400
. "$(dirname "$0")/../../support/quorvex-sim.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for f in "$work"/*.out; do echo "--- $f"; cat "$f"; done; exit 1; }

# Starts quorvex-sim with the options given, on free ports.
start_sim() {
    local out=$1; shift
    start_quorvex_sim "$out" env ORB_WINE_DIRECT=1 "${runner[@]}" "$sim" \
        --query-port 0 --command-port 0 --lifetime 300 "$@"
    local started=$?
    pids+=("$sim_pid")
    [ "$started" -eq 0 ] || fail "quorvex-sim did not start"
}

start_sim "$work/sim.out"
query=$sim_query_port command=$sim_command_port
start_sim "$work/reset-sim.out" --stream-rate SE=2000 --fault "stream-reset=$reset_after@SE"
reset_query=$sim_query_port reset_command=$sim_command_port
start_sim "$work/bad-frame-sim.out" --fault version=2@-GetTimestamp
bad_frame_command=$sim_command_port

"${runner[@]}" "$test_program" localhost "$query" "$command" "$reset_query" "$reset_command" "$reset_after" \
    "$bad_frame_command" \
    | tr -d '\r' | tee "$work/test.out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "kovane_c_test exited with $status"
grep -q '^kovane_c_test passed$' "$work/test.out" || fail "kovane_c_test did not pass"
