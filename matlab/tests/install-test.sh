#!/usr/bin/env bash
# cmake --install's MATLAB and Octave folder, used from a place of its own:
# the MEX file finds the library beside it, and a client pulls records from
# quorvex-sim (KOVANE_SIM).
#   install-test.sh BUILD-DIR OCTAVE-CLI MATLAB-DIR-IN-PREFIX
set -euo pipefail
build=$1 octave=$2 matlab_dir=$3
tree=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mktemp -d)
sim_pid=""
trap '[ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
folder=$prefix/$matlab_dir
for file in kovane_mex.mex libkovane.so.1 kovane_mex.c +kovane/Client.m examples/plot_csc.m; do
  [ -e "$folder/$file" ] || { echo "not installed: $matlab_dir/$file"; exit 1; }
done
source "$tree/tests/support/quorvex-sim.sh"
start_quorvex_sim "$prefix/sim.out" "$KOVANE_SIM" --query-port 0 --command-port 0 --lifetime 120 ||
  { cat "$prefix/sim.out"; exit 1; }
cd "$prefix"
env -u LD_LIBRARY_PATH "$octave" -q -H --no-window-system --eval "
  addpath('$folder');
  assert(strcmp(fileparts(which('kovane_mex')), '$folder'));
  c = kovane.Client('localhost', 'QueryPort', $sim_query_port, 'CommandPort', $sim_command_port);
  c.open('CSC1');
  records = c.pull('CSC', 10, 5);
  assert(size(records, 1) == 1044 && size(records, 2) > 0);
  printf('installed kovane %s: %d CSC records pulled\n', kovane.version(), size(records, 2));"
