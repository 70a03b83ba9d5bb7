#!/usr/bin/env bash
# The installed program. Lays the installation out in a temporary root, checks its files against a
# table, then starts the program from there, as a person's menu entry would, in the X server this
# script runs in (xvfb-run):
#   installed.sh build BUILD-DIR     installs with `cmake --install BUILD-DIR`
#   installed.sh deb PACKAGE.deb     unpacks the Debian package
set -u
export LC_ALL=C.UTF-8
kind=$1
source=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
resources=$here/../../resources
main_title='操作メニュ           VELDO     '
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
root="$work/インストール 先"  # a Japanese name with a space, as a prefix may have

install_tree() {
  case $kind in
    build) cmake --install "$source" --prefix "$root/usr" >/dev/null || fail "cmake --install failed" ;;
    deb) dpkg-deb -x "$source" "$root" || fail "dpkg-deb -x failed" ;;
    *) fail "unknown kind $kind" ;;
  esac
}

# ---------------------------------------------------------------------------------------------
# 1. The files.
install_tree
usr=$root/usr
desktops=("$usr"/share/applications/*.desktop)
[ ${#desktops[@]} -eq 1 ] && [ -f "${desktops[0]}" ] || fail "expected one desktop entry, found: ${desktops[*]}"
id=$(basename "${desktops[0]}" .desktop)

# kind path: x executable, f file, d shipped data (the same bytes as in resources/),
# png-N a PNG of N x N pixels, man a compressed manual page that renders without warnings.
layout="x bin/kumishashin
x lib/kumishashin/kumishashin-helper
d share/kumishashin/bsize01.INI
$(for k in $(seq 1 21); do echo "d share/kumishashin/m$k.jpg"; done)
d share/kumishashin/palette.jpg
f share/applications/$id.desktop
f share/metainfo/$id.metainfo.xml
f share/icons/hicolor/scalable/apps/$id.svg
png-48 share/icons/hicolor/48x48/apps/$id.png
png-128 share/icons/hicolor/128x128/apps/$id.png
png-256 share/icons/hicolor/256x256/apps/$id.png
man share/man/man1/kumishashin.1.gz
man share/man/ja/man1/kumishashin.1.gz
f share/doc/kumishashin/copyright
gz share/doc/kumishashin/changelog.Debian.gz
f share/lintian/overrides/kumishashin"

while read -r what path; do
  file=$usr/$path
  [ -f "$file" ] && [ -s "$file" ] || fail "missing or empty: usr/$path"
  case $what in
    x) [ -x "$file" ] || fail "not executable: usr/$path" ;;
    d) cmp -s "$file" "$resources/$(basename "$path")" || fail "usr/$path differs from resources/" ;;
    png-*)
      size=$(identify -format '%wx%h' "$file") || fail "not a picture: usr/$path"
      [ "$size" = "${what#png-}x${what#png-}" ] || fail "usr/$path is $size" ;;
    gz) gzip -t "$file" || fail "not gzip: usr/$path" ;;
    man)
      gzip -t "$file" || fail "not gzip: usr/$path"
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "usr/$path: $warnings" ;;
  esac
done <<<"$layout"

# Nothing else is installed, apart from further shipped data beside the settings file.
extra=$(cd "$usr" && find . -type f | sed 's|^\./||' | sort |
        grep -vxF -f <(cut -d' ' -f2 <<<"$layout") | grep -v '^share/kumishashin/')
[ -z "$extra" ] || fail "files not in the layout: $extra"

desktop=${desktops[0]}
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry names another icon"
grep -qx 'Exec=kumishashin %F' "$desktop" || fail "desktop entry starts something else"
grep -qx 'Name=組写真' "$desktop" || fail "desktop entry name"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" >"$work/as.txt" 2>&1 ||
  { cat "$work/as.txt"; fail "AppStream metadata does not validate"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$usr/share/metainfo/$id.metainfo.xml" ||
  fail "metadata launches another desktop entry"
# A file manager offers the program for every kind of picture it reads and for folders: each
# type of the entry is one the desktop knows files by, reaches the menu's cache, and is one the
# metadata names too (the software centre's search), folders apart.
entry_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
grep -qx 'inode/directory' <<<"$entry_types" || fail "folders are not opened with $id"
cp "$desktop" "$work/"
update-desktop-database "$work" || fail "update-desktop-database failed"
for type in $entry_types; do
  grep -qx "$type" /usr/share/mime/types || grep -q "^$type " /usr/share/mime/aliases ||
    fail "the desktop entry names $type, a type no file has"
  grep -q "^$type=.*$id.desktop" "$work/mimeinfo.cache" || fail "$type is not opened with $id"
done
meta_types=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$usr/share/metainfo/$id.metainfo.xml" | sort)
[ "$meta_types" = "$(grep -vx 'inode/directory' <<<"$entry_types")" ] ||
  fail "the metadata's media types differ from the desktop entry's: $(diff <(echo "$meta_types") <(echo "$entry_types") | tr '\n' ' ')"
echo "ok: install layout ($(wc -l <<<"$layout") files, id $id)"

# The copyright file names every library of the system the program and its helpers link, and
# nothing they do not link: data/linked-libraries is the one list of them.
copyright=$usr/share/doc/kumishashin/copyright
names=()
patterns=()
while IFS=: read -r name list; do
  [[ -z $name || $name == \#* ]] && continue
  names+=("$name")
  patterns+=("$list")
done <"$here/../../data/linked-libraries"
needed=$(for binary in "$usr/bin/kumishashin" "$usr"/lib/kumishashin/*; do
           readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
         done | sort -u)
if grep -q '^libasan\.so' <<<"$needed"; then
  # A sanitizer build names every library the linker is given, Qt's own dependencies too; the
  # package is made from the normal build, where this is checked.
  echo "skip: the libraries linked, in a sanitizer build"
else
  used=()
  for lib in $needed; do
    case $lib in libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux*) continue ;; esac
    found=
    for i in "${!names[@]}"; do
      read -ra globs <<<"${patterns[$i]}"
      for glob in "${globs[@]}"; do
        # shellcheck disable=SC2254 # the table's patterns
        case $lib in $glob) found=$i ;; esac
      done
    done
    [ -n "$found" ] || fail "the program links $lib, which data/linked-libraries does not list"
    used[found]=1
  done
  for i in "${!names[@]}"; do
    [ -n "${used[i]:-}" ] || fail "data/linked-libraries lists ${names[i]}, which nothing links"
    grep -qF "${names[i]}" "$copyright" || fail "the copyright file does not name ${names[i]}"
  done
  echo "ok: the copyright file names the ${#names[@]} libraries linked"
fi

# ---------------------------------------------------------------------------------------------
# 2. The command line answers without a display.
program=$usr/bin/kumishashin
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$program" --version) ||
  fail "--version failed"
[[ $version =~ ^kumishashin\ [0-9]+\.[0-9]+ ]] || fail "--version printed [$version]"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$program" --help) ||
  fail "--help failed"
grep -q '^Usage: kumishashin' <<<"$help" || fail "--help printed [$help]"
# An unknown option: one line on stderr and status 2, with a display and without one.
for display in without with; do
  env_args=(-u WAYLAND_DISPLAY)
  [ $display = without ] && env_args+=(-u DISPLAY)
  env "${env_args[@]}" QT_QPA_PLATFORM=xcb timeout 20 "$program" --no-such-option >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  [ $status -eq 2 ] || fail "unknown option $display a display: status $status"
  [ ! -s "$work/out.txt" ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ] &&
    grep -q -- '--no-such-option' "$work/err.txt" ||
    fail "unknown option $display a display printed [$(cat "$work/out.txt" "$work/err.txt")]"
done
echo "ok: $version; --help; an unknown option ends with status 2"

# ---------------------------------------------------------------------------------------------
# 3. The program started from the install tree.
wait_for_window() {  # regex, seconds -> window id on stdout; gives up when the program ends
  local deadline=$((SECONDS + $2)) wid
  while [ $SECONDS -lt $deadline ]; do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo "program ended with status $? before a window matching $1 appeared" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "no window matching $1 after $2 s" >&2
  return 1
}

# start HOME [limit-kib]: the program from a folder of its own (not the settings file's), with
# HOME as given (unset when empty) and no XDG_DATA_HOME; a limit stands for a nearly full disk.
start() {
  mkdir -p "$work/elsewhere"
  (
    cd "$work/elsewhere" || exit 99
    unset XDG_DATA_HOME XDG_CONFIG_HOME
    if [ -n "$1" ]; then export HOME=$1; else unset HOME; fi
    export QT_QPA_PLATFORM=xcb
    if [ -n "${2:-}" ]; then
      trap '' XFSZ
      ulimit -f "$2"
    fi
    exec "$program"
  ) &
  pid=$!
}

stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

# press-enter-and-end BOX STATUS: OK on the message box ends the program with STATUS, leaving no
# window.
press_enter_and_end() {
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "program still running after Enter"
  wait "$pid"
  local status=$?
  pid=
  [ "$status" -eq "$2" ] || fail "program ended with status $status, not $2"
  if xdotool search --onlyvisible --name '.' >/dev/null 2>&1; then
    fail "a window was left open: $(xdotool search --onlyvisible --name '.' getwindowname %@)"
  fi
}

main_window() {  # HOME: the main window appears with its exact title
  local wid name
  start "$1"
  wid=$(wait_for_window '^操作メニュ' 30) || fail "main window never appeared"
  name=$(xdotool getwindowname "$wid")
  [ "$name" = "$main_title" ] || fail "main window title is [$name]"
}

# kept-folder FOLDER WHEN: the picture folder kept for the next start is FOLDER.
kept_folder() {
  local kept
  kept=$(cat "$user/last-picture-folder.txt" 2>/dev/null)
  [ "$kept" = "$1" ] || fail "$2: the lists were kept on [$kept], not [$1]"
}

# First use, in a home folder whose path has Japanese characters and a space, with the desktop's
# Pictures folder named in Japanese: the lists start there, not in the program's own folder.
home="$work/ホーム フォルダー"
user="$home/.local/share/kumishashin"
mkdir -p "$home/.config" "$home/写真"
printf 'XDG_PICTURES_DIR="$HOME/写真"\n' >"$home/.config/user-dirs.dirs"
main_window "$home"
stop
for f in "$usr"/share/kumishashin/*; do
  cmp -s "$f" "$user/$(basename "$f")" || fail "$(basename "$f") not copied into the user's folder"
done
kept_folder "$home/写真" "first start"
echo "ok: first start from the install tree; the user's folder filled; the lists in Pictures"

# Settings saved by the user survive a restart and a reinstall.
printf '"900","120","350","0","-280"\r\n' >"$user/bsize01.INI"
cp "$user/bsize01.INI" "$work/saved.INI"
install_tree
main_window "$home"
stop
cmp -s "$user/bsize01.INI" "$work/saved.INI" || fail "saved settings replaced"
echo "ok: saved settings kept over a reinstall"

# Photos handed over on the command line, by names relative to where the command is given: a file
# that is no picture is named in a message over the main window.
mkdir -p "$work/photos"
cp "$resources/m1.jpg" "$work/photos/a.jpg"
printf 'notes' >"$work/photos/notes.txt"
(
  cd "$work/photos" || exit 99
  unset XDG_DATA_HOME XDG_CONFIG_HOME
  export HOME=$home QT_QPA_PLATFORM=xcb
  exec "$program" a.jpg notes.txt
) &
pid=$!
box=$(wait_for_window '^メッセージ$' 30) || fail "no message naming the file that is not a picture"
xdotool search --onlyvisible --name '^操作メニュ' >/dev/null 2>&1 || fail "main window not shown"
stop
kept_folder "$work/photos" "photos handed over"
main_window "$home"
stop
kept_folder "$work/photos" "the next start"
echo "ok: photos handed over on the command line; their folder kept for the next start"

# A broken settings file: the start-up message, and the file stays as it was.
printf '"720","12' >"$user/bsize01.INI"
cp "$user/bsize01.INI" "$work/broken.INI"
start "$home"
box=$(wait_for_window '^組写真$' 30) || fail "start-up message never appeared"
xdotool search --onlyvisible --name '^操作メニュ' >/dev/null 2>&1 && fail "main window shown"
press_enter_and_end "$box" 0
cmp -s "$user/bsize01.INI" "$work/broken.INI" || fail "broken settings file replaced"
echo "ok: broken settings file reported and kept"

# No folder of the user's own can be made or filled: a message, then the end.
printf 'a file' >"$work/a-file"
for case in "home is a file" "HOME unset" "disk full"; do
  case $case in
    "home is a file") start "$work/a-file" ;;
    "HOME unset") start "" ;;
    "disk full")
      rm -rf "$home"
      mkdir -p "$home"
      start "$home" 1 ;;  # 1 KiB: the settings file fits, no pattern does
  esac
  box=$(wait_for_window '^メッセージ$' 30) || fail "$case: no message"
  xdotool search --onlyvisible --name '^操作メニュ' >/dev/null 2>&1 && fail "$case: main window shown"
  press_enter_and_end "$box" 1
  echo "ok: $case: message, then the end"
done
[ "$(ls -A "$user")" = "bsize01.INI" ] || fail "disk full: left behind: $(ls -A "$user")"
