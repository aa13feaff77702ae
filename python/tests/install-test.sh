#!/usr/bin/env bash
# The package installed as a user installs it, then imported from elsewhere
# with no KOVANE_LIBRARY set, so it must find the library beside itself:
#  1. the README's command: a venv over Debian's Python and its NumPy, and
#     pip install from the tree (a copy of it, with the build's library where
#     the Linux build puts it);
#  2. cmake --install into a fresh prefix.
#
#   install-test.sh PYTHON PACKAGE-SOURCE BUILD-DIR LIBRARY
#
# KOVANE_TEST_PRELOAD, when set, is preloaded into the Pythons that import the
# package (a sanitizer's runtime, for a library built with it).
set -uo pipefail
python=$1
source=$2
build=$3
library=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

mkdir -p "$work/tree/build/linux/lib"
cp -r "$source" "$work/tree/python"
rm -rf "$work/tree/python/build" "$work/tree/python/"*.egg-info
cp "$library" "$work/tree/build/linux/lib/libkovane.so.1"
unset KOVANE_LIBRARY

"$python" -m venv --system-site-packages "$work/venv" >"$work/venv.log" 2>&1 || fail "python3 -m venv"
(cd "$work/tree" && "$work/venv/bin/pip" install --no-build-isolation --no-index ./python) >"$work/pip.log" 2>&1 \
    || fail "pip install"
importing=(env ${KOVANE_TEST_PRELOAD:+LD_PRELOAD=$KOVANE_TEST_PRELOAD})
(cd "$work" && "${importing[@]}" "$work/venv/bin/python3" -c "import kovane; print(kovane.library_path())") >"$work/import.log" 2>&1 \
    || fail "import kovane after pip install"
grep -q "^$work/venv/.*/kovane/libkovane.so.1$" "$work/import.log" || fail "the venv's package does not use its own library"
echo "pip install: $(cat "$work/import.log")"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install"
(cd "$work" && "${importing[@]}" PYTHONPATH="$work/prefix/lib/python3/dist-packages" "$python" -c \
    "import kovane; print(kovane.library_path()); print(kovane.Kind.CSC.record_size)") >"$work/installed.log" 2>&1 \
    || fail "import kovane after cmake --install"
grep -q "^$work/prefix/lib/python3/dist-packages/kovane/libkovane.so.1$" "$work/installed.log" \
    || fail "the installed package does not use its own library"
echo "cmake --install: $(head -n 1 "$work/installed.log")"
