#!/usr/bin/env bash
# The installed package as an application uses it: install the build into a
# fresh prefix, configure and build tests/package/consumer against that prefix
# alone in a cmake run of its own, and run the program against quorvex-sim.
#
#   package-consumer-test.sh BUILD-DIR CONSUMER-SOURCE QUORVEX-SIM [TOOLCHAIN-FILE RUNNER]
#
# With a toolchain file the consumer is cross-built with it and run, like
# quorvex-sim, through RUNNER (cmake/wine-run).
set -uo pipefail

build_dir=$1
consumer_source=$2
sim=$3
toolchain=${4:-}
runner=${5:-}
. "$(dirname "$0")/../support/quorvex-sim.sh"

work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install"; }
for f in include/kovane/KovaneClient.h include/kovane/kovane_c.h lib/cmake/Kovane/KovaneConfig.cmake \
         lib/cmake/Kovane/KovaneConfigVersion.cmake lib/cmake/Kovane/KovaneCTargets.cmake; do
    [ -f "$work/prefix/$f" ] || fail "the package has no $f"
done
# Only the public headers are installed, and none of them reaches past the package.
leaks=$(grep -h '#include "' "$work/prefix/include/kovane/"*.h)
[ -z "$leaks" ] || fail "an installed header includes a header of the tree: $leaks"

# A sanitizer build's libraries need the program built with the same flags.
configure=(cmake -S "$consumer_source" -B "$work/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
           "-DCMAKE_CXX_FLAGS=${ORB_CONSUMER_CXX_FLAGS:-}" "-DCMAKE_EXE_LINKER_FLAGS=${ORB_CONSUMER_LINKER_FLAGS:-}")
if [ -n "$toolchain" ]; then
    # The toolchain searches packages under its own root only; the prefix is
    # named directly, as a cross-building user does.
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKovane_DIR="$work/prefix/lib/cmake/Kovane")
else
    configure+=(-DCMAKE_PREFIX_PATH="$work/prefix")
fi
"${configure[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring the consumer"; }
cmake --build "$work/build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building the consumer"; }
consumer=$(ls "$work/build"/kovane-consumer "$work/build"/kovane-consumer.exe 2>/dev/null | head -n 1)
[ -n "$consumer" ] || fail "no consumer program was built"

# quorvex-sim on free ports; its first line names them, read while it runs.
start_quorvex_sim "$work/sim.out" env ORB_WINE_DIRECT=1 ${runner:+"$runner"} "$sim" \
    --query-port 0 --command-port 0 --lifetime 120 || { cat "$work/sim.out"; fail "quorvex-sim did not start"; }
query_port=$sim_query_port command_port=$sim_command_port

${runner:+"$runner"} "$consumer" localhost "$query_port" "$command_port" | tr -d '\r' | tee "$work/consumer.out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "the consumer exited with $status"
grep -q '^consumer passed$' "$work/consumer.out" || fail "the consumer did not pass"

# The C interface's consumer, a C program on Kovane::C, built the same way.
# The same options as the C++ consumer's (everything after "-S SOURCE -B DIR"),
# its compiler flags given to the C compiler.
c_configure=(cmake -S "$consumer_source/../consumer-c" -B "$work/build-c" "${configure[@]:5}")
c_configure=("${c_configure[@]/#-DCMAKE_CXX_FLAGS=/-DCMAKE_C_FLAGS=}")
"${c_configure[@]}" >"$work/configure-c.log" 2>&1 || { cat "$work/configure-c.log"; fail "configuring the C consumer"; }
cmake --build "$work/build-c" -j 2 >"$work/build-c.log" 2>&1 || { cat "$work/build-c.log"; fail "building the C consumer"; }
c_consumer=$(ls "$work/build-c"/kovane-c-consumer "$work/build-c"/kovane-c-consumer.exe 2>/dev/null | head -n 1)
[ -n "$c_consumer" ] || fail "no C consumer program was built"
${runner:+"$runner"} "$c_consumer" localhost "$query_port" "$command_port" | tr -d '\r' | tee "$work/c-consumer.out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "the C consumer exited with $status"
grep -q '^c consumer passed$' "$work/c-consumer.out" || fail "the C consumer did not pass"

# The same C program built the way a Makefile does, with pkg-config, and run
# with the library found through its SONAME.
if [ -z "$toolchain" ]; then
    pc=$(find "$work/prefix" -name kovane.pc | head -n 1)
    [ -n "$pc" ] || fail "the package has no kovane.pc"
    flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs kovane) || fail "pkg-config kovane"
    libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir kovane)
    # shellcheck disable=SC2086
    cc ${ORB_CONSUMER_CXX_FLAGS:-} "$consumer_source/../consumer-c/main.c" $flags ${ORB_CONSUMER_LINKER_FLAGS:-} \
        -Wl,-rpath,"$libdir" -o "$work/pc-consumer" || fail "building the C consumer with pkg-config"
    readelf -d "$work/pc-consumer" | grep -q 'NEEDED.*\[libkovane\.so\.1\]' ||
        fail "the pkg-config build does not need libkovane.so.1"
    "$work/pc-consumer" localhost "$query_port" "$command_port" | tee "$work/pc-consumer.out"
    grep -q '^c consumer passed$' "$work/pc-consumer.out" || fail "the pkg-config C consumer did not pass"
fi
echo "package consumer passed"
