# The part of the line tests' scripts that puts virtual-titler on a COM port:
# sourced by tests/app/run-with-titler.sh and tests/titler/run-on-virtual-titler.sh.
#
# Before sourcing, the script sets mode (native or wine), tool (the
# virtual-titler program), number (the COM number) and work_name (a word for
# its working folder's name). Sourcing exits 77 (skipped) when tool has not
# been built, and gives:
#   work           a fresh folder, removed when the script ends
#   titler_out     where virtual-titler prints ($work/titler.out); its errors
#                  go to $work/titler.err
#   map_com_port PROGRAM...
#                  maps COM<number> to the link virtual-titler will make, in
#                  $XDG_CONFIG_HOME/orbilane/dosdevices of a private folder
#                  (native) or in $WINEPREFIX/dosdevices (wine: PROGRAM is the
#                  emulator and the Windows program, which the prefix is made
#                  with if need be); sets link
#   start_titler   starts virtual-titler on the link and waits for its device
#   stop_titler    ends it
#   await_titler PATTERN COUNT WHAT
#                  waits until virtual-titler has printed COUNT lines matching
#                  PATTERN, or fails
#   fail TEXT      says what failed and what virtual-titler printed; exits 1
# Set cleanup_first to a command that must run before virtual-titler is
# stopped when the script ends.

if [ ! -x "$tool" ]; then
  echo "virtual-titler is not built at $tool (build the linux preset first)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orb-$work_name.XXXXXX")
titler_out=$work/titler.out
: >"$titler_out"
titler_pid=
cleanup_first=:
stop_titler() {
  if [ -n "$titler_pid" ]; then
    kill -TERM "$titler_pid" 2>/dev/null
    wait "$titler_pid" 2>/dev/null
    titler_pid=
  fi
}
trap '$cleanup_first; stop_titler; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAILED: $*"
  echo "--- virtual-titler printed:"
  cat "$titler_out" "$work/titler.err" 2>/dev/null
  exit 1
}

map_com_port() {
  case $mode in
    native)
      XDG_CONFIG_HOME=$work/config
      export XDG_CONFIG_HOME
      link=$XDG_CONFIG_HOME/orbilane/dosdevices/com$number
      ;;
    wine)
      link=${WINEPREFIX:?WINEPREFIX must name the prefix}/dosdevices/com$number
      # Wine's set-up of a new prefix spins for ever on a COM link to a
      # pseudo-terminal: the prefix is made first (by the emulator, under its
      # lock), and the link only once no set-up is under way.
      rm -f "$link"
      if [ ! -f "$WINEPREFIX/.orb-prefix-ready" ]; then
        "$1" cmd.exe /c exit >/dev/null 2>&1 || fail "could not make the wine prefix"
      fi
      flock "$WINEPREFIX.lock" true 2>/dev/null
      ;;
    *) echo "unknown mode: $mode"; exit 2 ;;
  esac
}

await_titler() {
  await_deadline=$(($(date +%s) + 30))
  until [ "$(grep -c -- "$1" "$titler_out" 2>/dev/null)" -ge "$2" ]; do
    kill -0 "$titler_pid" 2>/dev/null || fail "virtual-titler ended before it printed $3"
    [ "$(date +%s)" -lt "$await_deadline" ] || fail "virtual-titler printed no $3 in 30 s"
    sleep 0.05
  done
}

# A long quiet time: the writer sends init in two writes, and on a loaded
# machine the second can come more than the default 50 ms after the first,
# which would end the command there.
start_titler() {
  titler_starts=$(grep -c '^virtual-titler: ' "$titler_out" 2>/dev/null)
  "$tool" --quiet-ms 2000 --link "$link" >>"$titler_out" 2>>"$work/titler.err" &
  titler_pid=$!
  await_titler '^virtual-titler: ' $((titler_starts + 1)) "device"
  [ -L "$link" ] || fail "virtual-titler made no link at $link"
}
