# Starting quorvex-sim from a bash script: sourced by the scripts of the
# tests, the benches and the demo.
#
# start_quorvex_sim OUT COMMAND...
#   Runs COMMAND (quorvex-sim with its options, behind a runner such as the
#   Windows build's emulator where there is one) in the background with its
#   output in OUT, and waits for the banner it prints once it listens:
#   "quorvex-sim query-port Q command-port C". Sets sim_pid, sim_query_port
#   and sim_command_port ("off" for a port it was told not to open). Returns
#   1 when the program ended, or printed no banner in 90 s (it may be told
#   to wait for a port); its output is then in OUT.
start_quorvex_sim() {
  local out=$1 deadline=$((SECONDS + 90)) banner line
  shift
  : >"$out"
  "$@" >"$out" 2>&1 &
  sim_pid=$!
  # The banner counts once its line is complete: its number is no more than
  # the number of line ends in the file.
  until line=$(grep -n -m 1 '^quorvex-sim query-port ' "$out" | cut -d: -f1) &&
    [ -n "$line" ] && [ "$line" -le "$(wc -l <"$out")" ]; do
    kill -0 "$sim_pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  banner=$(sed -n "${line}p" "$out" | tr -d '\r')
  read -r _ _ sim_query_port _ sim_command_port <<<"$banner"
}
