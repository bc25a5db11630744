#!/usr/bin/env bash
# Runs one Windows program under Wine for the tests (CMAKE_CROSSCOMPILING_EMULATOR).
#   usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# PREFIX is a Wine prefix private to the build tree, made once with wineboot.
# Without a DISPLAY, one Xvfb serves every program running in the prefix.
# Programs may run in parallel: each holds a shared lock while it runs and the
# last one out stops the wineserver and the Xvfb that were started for them.
set -euo pipefail

prefix=$1; shift
wine=${KELVO_WINE:-/usr/lib/wine/wine64}
wineserver=${KELVO_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export LC_ALL=zh_CN.UTF-8          # ANSI code page 936
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

mkdir -p "$(dirname "$prefix")"
exec 8>"$prefix.lock" 9>"$prefix.users"

# Made under the lock so that parallel tests do not race on the first run.
flock 8
if [ ! -f "$prefix/.ready" ]; then
  if ! "$wine" wineboot -i >/dev/null 2>&1 8>&- 9>&-; then
    # Never marked ready: the next run makes the prefix again.
    echo "wine-run.sh: '$wine wineboot -i' failed making the Wine prefix $prefix" >&2
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -f "$prefix/.ready"
    exit 1
  fi
  "$wineserver" -w
  # D: for the install tests, a folder of the build tree.
  mkdir -p "$prefix/drive_d"
  ln -sfn ../drive_d "$prefix/dosdevices/d:"
  touch "$prefix/.ready"
fi
# Wine links the user's Desktop, Documents and so on to the Linux home: the
# tests' shortcuts must land in the prefix, never there. Real folders instead.
for link in "$prefix"/drive_c/users/*/*; do
  [ -L "$link" ] || continue
  rm -f "$link" && mkdir -p "$link"
done
if [ -z "${DISPLAY:-}" ]; then
  if [ -f "$prefix.xvfb" ] && kill -0 "$(cut -d' ' -f1 "$prefix.xvfb")" 2>/dev/null; then
    :
  else
    # Held open for reading and writing: opening it cannot block, and the
    # wait below is bounded even if Xvfb dies before writing its number.
    fifo=$(mktemp -u); mkfifo "$fifo"
    exec 7<>"$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 7>&- 8>&- 9>&- &
    pid=$!
    num=
    for _ in $(seq 30); do
      read -r -t 1 num <&7 && break
      num=
      kill -0 "$pid" 2>/dev/null || break
    done
    exec 7<&-; rm -f "$fifo"
    if [ -z "$num" ]; then
      kill "$pid" 2>/dev/null || true
      echo "wine-run.sh: Xvfb did not start: it exited, or gave no display number in 30 s" >&2
      exit 1
    fi
    echo "$pid :$num" >"$prefix.xvfb"
  fi
  DISPLAY=$(cut -d' ' -f2 "$prefix.xvfb")
  export DISPLAY
  own_display=1
fi
# No window manager runs on the virtual display, and Wine waits two seconds
# for one whenever a managed window is hidden or destroyed: leave windows
# unmanaged there, managed on a real desktop. Switched only on a change.
managed=Y; [ -n "${own_display:-}" ] && managed=N
if [ "$(cat "$prefix/.managed" 2>/dev/null)" != "$managed" ]; then
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d $managed /f >/dev/null 2>&1 8>&- 9>&- || true
  echo $managed >"$prefix/.managed"
fi
flock -s 9
flock -u 8

set +e
"$wine" "$@" 8>&- 9>&-
status=$?
set -e

# Last one out cleans up what was started for the prefix.
flock -u 9
flock 8
if flock -n -x 9; then
  # Gone before the lock is let go: a program that starts while a server
  # is still going down can fail in Wine's loader.
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  if [ -n "${own_display:-}" ] && [ -f "$prefix.xvfb" ]; then
    kill "$(cut -d' ' -f1 "$prefix.xvfb")" 2>/dev/null || true
    rm -f "$prefix.xvfb"
  fi
fi
exit $status
