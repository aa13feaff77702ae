#!/usr/bin/env bash
# How old the timestamp on the titler's line is when its last byte goes out.
#
#   titling-age.sh [--seconds N] [--probe] [--server-clock] [--json FILE] BIN_DIR -- TITLING_PROGRAM [ARG...]
#
# Starts quorvex-sim (its default clock: microseconds since the Unix epoch)
# on free ports and virtual-titler as a 9600-baud line with --times (the same
# clock, at the moment each command's last byte left), maps COM5 to it
# through a private XDG_CONFIG_HOME, and runs the titling program with
# "5 SECONDS QUERY_PORT COMMAND_PORT" appended to its arguments: it is to
# press Start on COM5 against those ports, title for SECONDS and stop. Then
# the same run measures the "-GetTimestamp" round trip alone, and every
# decoded timestamp is compared with the moment its last byte left.
#
# The goal: a timestamp's excess over the 20 ms wait, one round trip and its
# own command's time on the line (11 bits a byte at 9600 baud, 8N2) is at
# most 1 ms at the 99th percentile and 5 ms at most; no command waits behind
# another (that would make it older).
#
# A titling program that writes its cycles stage by stage to the file named
# by $TITLING_STAGES (bench_titling_headless does) is measured against its
# own cycles' round trips, and the excess is taken apart by stage: the
# reply's age as it came in beyond its round trip, the 20 ms wait's end past
# its deadline, the way from there to the write, from the write to the
# bytes' arrival at virtual-titler, and the line beyond the command's own
# time. The cycles at the excess's p99 and at its maximum are named with
# the stage that holds most of them.
#
# With --probe such a program also lists the machine's own stalls (lines
# "stall PROCESSOR FROM TO", TITLING_STALL_PROBE set): the moments a
# time-critical probe thread on a processor woke late, which on a virtual
# machine is the host taking the processor away. The longest one inside a
# cycle's way from the reply to the titler is given with the p99 and the
# worst cycle, and the excess is also given over the cycles without one. The
# probe wakes every processor a thousand times a second, which may change
# how soon an idle one wakes for titling: runs without it are the check.
#
# The way to the device is the pseudo-terminal's: the kernel hands a pty's
# bytes to the reading side from a worker thread of ordinary priority, which
# a busy machine may run milliseconds late. A serial driver starts sending
# in the write itself, so the excess is also given with the line starting
# at the write: what titling itself adds.
# With --server-clock the server's clock is none of ours, as a real server's
# is not: quorvex-sim counts from its start, moved and running 25 ppm fast.
# virtual-titler gives its times on the steady clock, and meanwhile
# bench_clock_mapping maps the server's clock onto that one (at the start
# and at the end of the run); every moment a command's last byte left is
# taken onto the server's clock through that mapping before it is set
# beside the timestamp. The age so found is the titled delay a video analyst
# subtracts: the stage-by-stage account is left out (its times are on the
# real-time clock). The titler's own delay, from its serial input to the
# picture, is the device's and is not measured here.
#
# BIN_DIR holds quorvex-sim, virtual-titler, bench_get_timestamp_round_trip
# and bench_clock_mapping.
# With --json the run's figures are appended to FILE as a JSON line.
set -euo pipefail
seconds=60 json= server_clock=
while :; do
  case "${1:-}" in
    --seconds) seconds=$2; shift 2 ;;
    --probe) export TITLING_STALL_PROBE=1; shift ;;
    --server-clock) server_clock=1; shift ;;
    --json) json=$2; shift 2 ;;
    *) break ;;
  esac
done
probe=${TITLING_STALL_PROBE:+true}
bin=$1
shift
[ "${1:-}" = "--" ] && shift

. "$(dirname "$0")/../tests/support/quorvex-sim.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orb-titling-age.XXXXXX")
sim_pid=
titler_pid=
cleanup() {
  for pid in $sim_pid $titler_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config
titler_clock=() sim_clock=()
if [ -n "$server_clock" ]; then
  titler_clock=(--steady)
  sim_clock=(--clock start --clock-offset 123456789 --clock-drift 25)
fi
"$bin/virtual-titler" --baud 9600 --times --arrivals "${titler_clock[@]}" \
  --link "$XDG_CONFIG_HOME/orbilane/dosdevices/com5" >"$work/titler.log" 2>"$work/titler.err" &
titler_pid=$!
start_quorvex_sim "$work/sim.out" "$bin/quorvex-sim" --query-port 0 --command-port 0 "${sim_clock[@]}" ||
  { echo "quorvex-sim did not start: $(cat "$work/sim.out")"; exit 1; }
query=$sim_query_port command=$sim_command_port
for _ in $(seq 100); do
  grep -q '^virtual-titler: ' "$work/titler.log" && break
  sleep 0.1
done

mapping_pid=
if [ -n "$server_clock" ]; then
  "$bin/bench_clock_mapping" --ports "$query" "$command" --seconds "$seconds" >"$work/mapping" &
  mapping_pid=$!
else
  export TITLING_STAGES=$work/stages
fi
"$@" 5 "$seconds" "$query" "$command"
sleep 0.2  # the last timestamp is decoded once the line is quiet
kill -TERM "$titler_pid"
wait "$titler_pid" || true
titler_pid=
round_trip=$("$bin/bench_get_timestamp_round_trip" "$query" "$command")
if [ -n "$server_clock" ]; then
  wait "$mapping_pid" || { echo "the clock mapping failed"; exit 1; }
  mapping=$(cat "$work/mapping")
  # Each moment a last byte left, onto the server's clock; the rest of the
  # line as it was.
  read -r m_local m_server m_drift m_uncertainty m_drift_uncertainty <<<"$(/usr/bin/python3 -c '
import json, sys
m = json.load(sys.stdin)
print(m["local_time_ns"], m["server_time_us"], m["drift_ppm"], m["uncertainty_us"], m["drift_uncertainty_ppm"])' \
    <<<"$mapping")"
  awk -v lt="$m_local" -v st="$m_server" -v d="$m_drift" '$1 == "timestamp" && $3 == "at" {
      $4 = sprintf("%.0f", st + ($4 * 1000 - lt) / 1000 * (1 + d * 1e-6)) }
    { print }' "$work/titler.log" >"$work/titler.server"
  mv "$work/titler.server" "$work/titler.log"
  awk -v u="$m_uncertainty" -v du="$m_drift_uncertainty" -v s="$seconds" -v d="$m_drift" 'BEGIN {
    printf "server clock mapped onto ours: drift %.2f ppm, uncertainty %.1f us at the end of the run, at most %.1f us over it\n",
      d, u, u + du * 1e-6 * s * 1e6 }'
fi

# "timestamp T at U ...": the age is U - T; the command is 8 bytes and T's
# digits. The excess is what the age has beyond the goal. In the order they
# went out, a command waited behind the one before when its first byte could
# not leave before the other's last had (a gap below 0).
read -r _ rt_min rt_median rt_p99 rt_max <<<"$(head -1 <<<"$round_trip")"
rt_json=$(sed -n 's/^round-trip-ms //p' <<<"$round_trip")
awk -v rt="$rt_median" '$1 == "timestamp" && $3 == "at" {
    line = (8 + length($2)) * 11 * 1e6 / 9600
    gap = n++ ? $4 - line - last : 0
    print $4 - $2, $4 - $2 - 20000 - rt - line, gap, line
    last = $4
  }' "$work/titler.log" >"$work/samples"
[ -s "$work/samples" ] || { echo "no timestamps reached the titler"; exit 1; }

# min, median, 99th percentile and max of column $1 (of file $2, by
# default the samples), in milliseconds.
stats() {
  cut -d' ' -f"$1" "${2:-$work/samples}" | sort -g | awk '{ v[NR] = $1 } END {
    printf "min %.3f  median %.3f  p99 %.3f  max %.3f", v[1] / 1000, v[int((NR - 1) * 0.5) + 1] / 1000,
      v[int((NR - 1) * 0.99) + 1] / 1000, v[NR] / 1000 }'
}
# The excess of column $1 (of file $2) against the goal, p99 1 ms and max
# 5 ms: the cycles over each bound, and whether the goal is met.
against_goal() {
  cut -d' ' -f"$1" "$2" | sort -g | awk '{ v[NR] = $1; if ($1 > 1000) over1++; if ($1 > 5000) over5++ } END {
    printf "goal p99 1 ms, max 5 ms: over 1 ms %d of %d, over 5 ms %d: %s", over1, NR, over5,
      NR && v[int((NR - 1) * 0.99) + 1] <= 1000 && v[NR] <= 5000 ? "met" : "NOT met" }'
}
# The same as JSON: the cycles over each bound and the verdict.
goal_json() {
  cut -d' ' -f"$1" "$2" | sort -g | awk '{ v[NR] = $1; if ($1 > 1000) over1++; if ($1 > 5000) over5++ } END {
    printf "\"goal_p99_at_most\":1,\"goal_max_at_most\":5,\"over_1_ms\":%d,\"over_5_ms\":%d,\"met\":%s", over1,
      over5, NR && v[int((NR - 1) * 0.99) + 1] <= 1000 && v[NR] <= 5000 ? "true" : "false" }'
}
# Column $1 (of file $2), in microseconds, as a distribution in milliseconds
# in JSON (the form of bench/BenchJson.h), with $3 added inside the object.
dist_json() {
  cut -d' ' -f"$1" "$2" | sort -g | awk -v more="${3:-}" '{ v[NR] = $1 / 1000 }
    function at(q) { return sprintf("%.4f", v[int((NR - 1) * q) + 1]) }
    END {
      if (NR == 0) { printf "{\"unit\":\"ms\",\"count\":0%s}", more ? "," more : ""; exit }
      n = split("0 0.1 0.25 0.5 0.75 0.9 0.95 0.99 0.995 0.999 1", q, " ")
      quantiles = ""
      for (i = 1; i <= n; i++) quantiles = quantiles (i > 1 ? "," : "") "[" q[i] "," at(q[i]) "]"
      printf "{\"unit\":\"ms\",\"count\":%d,\"min\":%s,\"median\":%s,\"p90\":%s,\"p99\":%s,\"p999\":%s,\"max\":%s,\"quantiles\":[%s]%s}",
        NR, at(0), at(0.5), at(0.9), at(0.99), at(0.999), at(1), quantiles, more ? "," more : "" }'
}
count=$(wc -l <"$work/samples")
queued=$(tail -n +2 "$work/samples" | awk '$3 < 0' | wc -l)
echo "timestamps on the line: $count"
echo "age at the last byte (ms): $(stats 1)"
if [ -n "$server_clock" ]; then
  echo "titled delay on the server's clock: a timestamp on the picture is older than the end of its command on"
  echo "  the line by (ms) $(stats 1 | sed 's/min [^ ]*  //'); add the median to a burnt-in timestamp for the"
  echo "  server's time as its command ended. The titler's own delay from its input to the picture is not measured here."
fi
awk -v a="$rt_min" -v b="$rt_median" -v c="$rt_p99" -v d="$rt_max" 'BEGIN {
  printf "round trip alone, same run (ms): min %.3f  median %.3f  p99 %.3f  max %.3f\n", a / 1000, b / 1000, c / 1000, d / 1000 }'
echo "line time of one command (ms): $(stats 4)"
echo "beyond 20 ms + round trip (median) + its line time (ms): $(stats 2); $(against_goal 2 "$work/samples")"
echo "line idle between two commands (ms): $(tail -n +2 "$work/samples" >"$work/gaps"; cut -d' ' -f3 "$work/gaps" | sort -g | head -1 | awk '{ printf "at least %.3f", $1 / 1000 }'); commands that waited behind another: $queued (goal: 0)"
figures="\"timestamps\":$count,\"age_ms\":$(dist_json 1 "$work/samples"),\"round_trip_ms\":$rt_json"
figures+=",\"line_time_ms\":$(dist_json 4 "$work/samples")"
figures+=",\"excess_ms\":$(dist_json 2 "$work/samples" "$(goal_json 2 "$work/samples")")"
figures+=",\"commands_queued\":{\"count\":$queued,\"goal_at_most\":0,\"met\":$([ "$queued" -eq 0 ] && echo true || echo false)}"

# Stage by stage, each titler line joined to its cycle by the timestamp.
# Columns: the excess over 20 ms + that cycle's round trip + its line time,
# its five parts (reply, wait, to write, to titler, on line), the round
# trip, the writer's own drain and wait for the line time, and the excess
# with the line starting at the write.
if [ -s "$work/stages" ]; then
  # The stalls in the order they began, ahead of the cycles, so that each
  # cycle looks only at the stalls near it.
  { awk '$1 == "stall"' "$work/stages" | sort -g -k3,3; awk '$1 == "cycle"' "$work/stages"; } >"$work/stages.sorted"
  awk 'NR == FNR { if ($1 == "cycle") { for (i = 3; i <= 9; i++) at[$2, i] = $i; timed[$2] = 1 }
      if ($1 == "stall") { ns++; stall_from[ns] = $3; stall_to[ns] = $4 }
      next }
    $1 == "timestamp" && $3 == "at" && ($2 in timed) {
      arrived = ""
      for (i = 5; i < NF; i++) if ($i == "arrived") arrived = $(i + 1)
      if (arrived == "") next
      t = $2; left = $4; line = (8 + length(t)) * 11 * 1e6 / 9600
      sent = at[t, 3]; replied = at[t, 4]; waited = at[t, 6]; wrote = at[t, 7]
      rt = replied - sent
      excess = left - t - 20000 - rt - line
      # The longest stall of the machine inside the way from the reply to
      # the titler, where it adds to the excess.
      # The cycles come in time order; no stall lasts a second.
      stalled = 0
      while (first < ns && stall_from[first + 1] < replied - 1e6) first++
      for (k = first + 1; k <= ns && stall_from[k] < arrived; k++) {
        a = stall_from[k] > replied ? stall_from[k] : replied
        b = stall_to[k] < arrived ? stall_to[k] : arrived
        if (b - a > stalled) stalled = b - a
      }
      printf "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", excess, replied - t - rt,
        waited - replied - 20000, wrote - waited, arrived - wrote, left - arrived - line, rt,
        at[t, 8] - wrote, at[t, 9] - at[t, 8], wrote - t - 20000 - rt, stalled
    }' "$work/stages.sorted" "$work/titler.log" >"$work/staged"
  staged=$(wc -l <"$work/staged")
  echo "cycles timed stage by stage: $staged of $count"
  echo "beyond 20 ms + that cycle's round trip + its line time (ms): $(stats 1 "$work/staged"); $(against_goal 1 "$work/staged")"
  echo "  reply's age as it came in, beyond its round trip: $(stats 2 "$work/staged")"
  echo "  the 20 ms wait's end past its deadline:           $(stats 3 "$work/staged")"
  echo "  from the wait's end to the write:                 $(stats 4 "$work/staged")"
  echo "  from the write to the bytes' arrival at the titler: $(stats 5 "$work/staged")"
  echo "  on the line beyond the command's own time:        $(stats 6 "$work/staged")"
  echo "the same with the line starting at the write (ms): $(stats 10 "$work/staged")"
  if [ -n "${TITLING_STALL_PROBE:-}" ]; then
    stalls=$(awk '$1 == "stall"' "$work/stages" | wc -l)
    longest=$(awk '$1 == "stall" && $4 - $3 > m { m = $4 - $3 } END { printf "%.3f", m / 1000 }' "$work/stages")
    awk '$11 == 0' "$work/staged" >"$work/unstalled"
    echo "the machine's own stalls (a time-critical probe on each processor woken over 0.5 ms late): $stalls, the longest $longest ms; cycles with one between the reply and the titler: $(awk '$11 > 0' "$work/staged" | wc -l)"
    echo "the excess over the $(wc -l <"$work/unstalled") cycles without one (ms): $(stats 1 "$work/unstalled")"
  fi
  echo "round trip of each cycle (ms): $(stats 7 "$work/staged")"
  echo "the writer's drain (ms): $(stats 8 "$work/staged"); its wait for the line time after it (ms): $(stats 9 "$work/staged")"
  figures+=",\"cycles_staged\":$staged,\"cycle_excess_ms\":$(dist_json 1 "$work/staged" "$(goal_json 1 "$work/staged")")"
  figures+=",\"stages_ms\":{\"reply\":$(dist_json 2 "$work/staged"),\"wait\":$(dist_json 3 "$work/staged")"
  figures+=",\"to_write\":$(dist_json 4 "$work/staged"),\"to_titler\":$(dist_json 5 "$work/staged")"
  figures+=",\"on_line\":$(dist_json 6 "$work/staged")}"
  figures+=",\"cycle_round_trip_ms\":$(dist_json 7 "$work/staged")"
  figures+=",\"excess_from_write_ms\":$(dist_json 10 "$work/staged")"
  if [ -n "${TITLING_STALL_PROBE:-}" ]; then
    figures+=",\"stalls\":$stalls,\"longest_stall_ms\":$longest"
    figures+=",\"unstalled_excess_ms\":$(dist_json 1 "$work/unstalled")"
  fi
  sort -g -k1,1 "$work/staged" | awk -v n="$staged" -v probe="${TITLING_STALL_PROBE:-}" '
    function name(i) { return i == 2 ? "reply" : i == 3 ? "wait" : i == 4 ? "to write" : i == 5 ? "to titler" : "on line" }
    function show(what) {
      most = 2
      for (i = 3; i <= 6; i++) if ($i > $most) most = i
      printf "the cycle at the %s of the excess: %.3f ms = reply %.3f + wait %.3f + to write %.3f + to titler %.3f + on line %.3f; most in: %s%s\n",
        what, $1 / 1000, $2 / 1000, $3 / 1000, $4 / 1000, $5 / 1000, $6 / 1000, name(most),
        probe ? sprintf("; the machine stalled %.3f ms inside it", $11 / 1000) : ""
    }
    NR == int((n - 1) * 0.99) + 1 { show("p99") }
    NR == n { show("max") }'
fi
if [ -n "$json" ]; then
  options="{\"seconds\":$seconds,\"probe\":${probe:-false},\"server_clock\":$([ -n "$server_clock" ] && echo true || echo false),\"program\":\"$(basename "$1")\"}"
  [ -n "$server_clock" ] && figures+=",\"clock_mapping\":$mapping"
  /usr/bin/python3 "$(dirname "$0")/benchsupport.py" append "$json" titling_age "$options" "{$figures}"
fi
[ "$queued" -eq 0 ]
