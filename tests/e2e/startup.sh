#!/usr/bin/env bash
# The real program in a real X server: started beside its settings file it shows the main window
# with its exact title; started in an empty folder it shows the start-up message and ends after
# Enter, leaving no window.
set -u
program=$1
program_dir=$2
main_title='操作メニュ           VELDO     '
fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for_window() {  # regex, seconds -> window id on stdout; gives up when the program ends
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo "program ended with status $? before its window appeared" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "no window matching $1 after $2 s" >&2
  return 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. With the shipped settings file in the starting folder.
mkdir "$work/with"
cp "$program_dir/bsize01.INI" "$work/with/"
(cd "$work/with" && exec "$program") &
pid=$!
id=$(wait_for_window '^操作メニュ' 30) || { kill $pid 2>/dev/null; fail "main window never appeared"; }
name=$(xdotool getwindowname "$id")
kill $pid 2>/dev/null
wait $pid 2>/dev/null
[ "$name" = "$main_title" ] || fail "main window title is [$name]"
echo "ok: main window titled [$name]"

# 2. In an empty folder: the start-up message, then nothing.
mkdir "$work/empty"
(cd "$work/empty" && exec "$program") &
pid=$!
box=$(wait_for_window '^組写真$' 30) || { kill $pid 2>/dev/null; fail "start-up message never appeared"; }
if xdotool search --onlyvisible --name '^操作メニュ' >/dev/null 2>&1; then
  kill $pid; fail "main window shown although the settings file is missing"
fi
xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key --clearmodifiers Return
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.2
done
if kill -0 $pid 2>/dev/null; then kill $pid; fail "program still running after Enter"; fi
wait $pid
status=$?
[ $status -eq 0 ] || fail "program ended with status $status"
if xdotool search --onlyvisible --name '.' >/dev/null 2>&1; then
  : # the X server is shared with nothing else; any window left would be ours
  xdotool search --onlyvisible --name '.' | while read -r w; do echo "left: $(xdotool getwindowname "$w")"; done
  fail "a window was left open"
fi
echo "ok: start-up message, then the program ended"
