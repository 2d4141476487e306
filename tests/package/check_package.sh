#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root, as dpkg would place it, and
# checks the installed tree: the programs answer --help without a display, the
# desktop entry and metainfo validate, every icon size is there at its size, the
# dependencies were found, nothing of the build machine is inside, and (as root,
# with a build) the installed program run as root writes nothing below its prefix.
#
#   check_package.sh --deb <file.deb> --source <source dir> [--build <build dir>]
#   check_package.sh --make <build dir> --source <source dir>   (runs cpack first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb="" source="" build=""
while [ $# -gt 0 ]; do
  case $1 in
    --deb) deb=$2; shift 2 ;;
    --make) build=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done
[ -n "$source" ] || { echo "--source is needed"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bvsave-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ -z "$deb" ]; then
  [ -n "$build" ] || { echo "--deb or --make is needed"; exit 2; }
  cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
  deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n 1)
fi
[ -f "$deb" ] || { echo "no package at '$deb'"; exit 1; }

root=$work/root
dpkg -x "$deb" "$root"
app=org.bvsave.bvsave

# Only the install prefix: no file from the build tree, no stray top folders.
strays=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$strays" ] || fail "files outside /usr: $strays"
leftovers=$(cd "$root" && find . -name CMakeFiles -o -name '*.o' -o -name '*.a' -o -name 'CMakeCache.txt' \
  -o -name '*.cmake')
[ -z "$leftovers" ] || fail "build files in the package: $leftovers"

# The programs: the window program always, the command-line one with its manual page.
[ -x "$root/usr/bin/bvsave" ] || fail "usr/bin/bvsave missing"
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  # No display at all: a program that tried to open a window would fail here.
  if ! output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$program" --help 2>&1); then
    fail "$name --help failed: $output"
  elif ! grep -qi "usage" <<<"$output"; then
    fail "$name --help prints no usage: $output"
  fi
done
if [ -e "$root/usr/bin/bvsave-cli" ] &&
  { [ -f "$source/docs/bvsave-cli.1" ] || [ -f "$source/man/bvsave-cli.1" ]; }; then
  ls "$root"/usr/share/man/man1/bvsave-cli.1* >/dev/null 2>&1 || fail "manual page bvsave-cli.1 missing"
fi

# Shell completion for bvsave-cli where bash, zsh and fish look for it.
if [ -e "$root/usr/bin/bvsave-cli" ]; then
  for completion in bash-completion/completions/bvsave-cli zsh/vendor-completions/_bvsave-cli \
    fish/vendor_completions.d/bvsave-cli.fish; do
    [ -s "$root/usr/share/$completion" ] || fail "shell completion usr/share/$completion missing"
  done
  grep -q "complete -F _bvsave_cli bvsave-cli" "$root/usr/share/bash-completion/completions/bvsave-cli" \
    2>/dev/null || fail "the bash completion does not complete bvsave-cli"
fi

# The desktop entry starts a program that is in the package, and both files validate.
desktop=$root/usr/share/applications/$app.desktop
metainfo=$root/usr/share/metainfo/$app.metainfo.xml
if [ -f "$desktop" ] && [ -f "$metainfo" ]; then
  "$here/check_desktop_files.sh" "$desktop" "$metainfo" || fail "desktop entry or metainfo invalid"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$root/usr/bin/$exec_program" ] || fail "Exec=$exec_program is not in usr/bin"
else
  fail "desktop entry or metainfo missing"
fi

# The icon: the drawing and each PNG at the size its folder names (width and height
# are the big-endian words at bytes 16 and 20 of a PNG).
icons=$root/usr/share/icons/hicolor
[ -f "$icons/scalable/apps/$app.svg" ] || fail "scalable icon missing"
for size in 16 24 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$app.png
  if [ ! -f "$png" ]; then
    fail "icon ${size}x${size} missing"
    continue
  fi
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icon ${size}x${size} is ${width}x${height}"
done

# Dependencies: the libraries found by dpkg-shlibdeps and the programs it starts.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libcurl ffmpeg xdg-utils qt6-translations-l10n; do
  grep -qi "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Installed under a system prefix and run as root (a cron job, a server), the
# program writes into the user's folders only, never below its prefix, which root
# could write. In a mount namespace of its own, the tree is mounted at /opt/bvsave
# so that the program's real path is below a system prefix, and a whole get runs
# against the demo site of the build. Needs root, unshare and a build.
demo_site=${build:+$build/tests/support/bvsave-demo-site}
if [ "$(id -u)" -eq 0 ] && [ -x "$root/usr/bin/bvsave-cli" ] && [ -n "$demo_site" ] &&
  [ -x "$demo_site" ] && unshare --mount true 2>/dev/null; then
  home=$work/home
  mkdir -p "$home/config"
  "$demo_site" "$build/demo-media" >"$work/demo.log" 2>&1 &
  site=$!
  origin=""
  for _ in $(seq 1 600); do
    origin=$(sed -n 's/^origin=//p' "$work/demo.log")
    [ -n "$origin" ] || ! kill -0 "$site" 2>/dev/null && break
    sleep 0.1
  done
  if [ -z "$origin" ]; then
    fail "the demo site did not start: $(cat "$work/demo.log")"
  else
    before=$(cd "$root" && find . | sort)
    if ! output=$(unshare --mount sh -c '
        mount -t tmpfs bvsave-check /opt && mkdir /opt/bvsave &&
        mount --bind "$1/usr" /opt/bvsave &&
        env -u XDG_CACHE_HOME -u XDG_VIDEOS_DIR -u BVSAVE_DOWNLOAD_FOLDER HOME="$2" \
          XDG_CONFIG_HOME="$2/config" BVSAVE_SITE_ORIGIN="$3" BVSAVE_API_ORIGIN="$3" \
          BVSAVE_SESSDATA=demo /opt/bvsave/bin/bvsave-cli get -q BV1BK411W75W' \
        sh "$root" "$home" "$origin" 2>&1); then
      fail "bvsave-cli get as root from /opt/bvsave failed: $output"
    fi
    after=$(cd "$root" && find . | sort)
    [ "$before" = "$after" ] ||
      fail "run as root, the installed program wrote below its prefix: $(comm -13 <(echo "$before") <(echo "$after"))"
    ls "$home/Videos/bvsave/"*.mp4 >/dev/null 2>&1 ||
      fail "run as root, the installed program left no video in ~/Videos/bvsave"
  fi
  kill "$site" 2>/dev/null || true
  wait "$site" 2>/dev/null || true
fi

# Nothing points back at the machine that built it.
for path in "$(cd "$source" && pwd)" ${build:+"$(cd "$build" && pwd)"}; do
  hits=$(grep -rlaF "$path" "$root" || true)
  [ -z "$hits" ] || fail "$path inside: $hits"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed for $(basename "$deb")"; exit 1; }
echo "package ok: $(basename "$deb")"
