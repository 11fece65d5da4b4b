#!/bin/sh
# The Debian package as a player gets it: built with CPack from this build, accepted by
# lintian, installed with dpkg into a throw-away root (unpacked there when not run as root),
# played from the PATH, and removed again without a trace.
#
#   package_test.sh BUILD_DIR CPACK ICON_SIZES...
set -eu

build=$1
cpack=$2
shift 2
sizes=$*

fail() {
  echo "package test: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing (scripts/setup installs $2)"
}
need dpkg-deb dpkg
need lintian lintian
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db

work=$(mktemp -d "${TMPDIR:-/tmp}/mirendal-package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# ---- build the package -------------------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/mirendal_*.deb 2>/dev/null) || fail "cpack made no mirendal_*.deb"
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "more than one package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mirendal ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', not games"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for wanted in libsdl2-2.0-0 libbox2d2 libstdc++6 fonts-dejavu-core; do
  case ", $depends," in
    *", $wanted "* | *", $wanted,"*) ;;
    *) fail "Depends lacks $wanted: $depends" ;;
  esac
done
# Every dependency is a package this machine has, so the program below runs as installed.
for dep in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g'); do
  dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $dep is not installed here"
done
version=$(field Version)

# ---- lintian: no errors ------------------------------------------------------------------
# (lintian says once that it runs as root; its tags are what counts.)
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian found errors"; }

# ---- install into a throw-away root ------------------------------------------------------
root=$work/root
admin=$root/var/lib/dpkg
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  : >"$admin/status"
  : >"$admin/available"
  # The dependencies are the host's (checked above), not the empty root's.
  dpkg --root="$root" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
else
  echo "package test: not root, so the package is unpacked with dpkg-deb -x, not installed" >&2
  dpkg-deb -x "$deb" "$root"
fi
share=$root/usr/share
[ -x "$root/usr/games/mirendal" ] || fail "no usr/games/mirendal"

desktop-file-validate "$share/applications/mirendal.desktop" ||
  fail "the desktop entry does not validate"
grep -qx 'Icon=mirendal' "$share/applications/mirendal.desktop" || fail "desktop entry: no Icon"
appstreamcli validate --no-net "$share/metainfo/"*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "the AppStream metainfo does not validate"; }
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man6/mirendal.6.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
LC_ALL=C.UTF-8 man -l "$share/man/man6/mirendal.6.gz" 2>/dev/null | grep -q 'mirendal play' ||
  fail "the manual page does not render"
for size in $sizes; do
  icon=$share/icons/hicolor/${size}x${size}/apps/mirendal.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # A PNG's header, then its width and height (big-endian) in the IHDR chunk.
  set -- $(od -An -tu1 -N24 "$icon")
  [ "$2 $3 $4" = "80 78 71" ] || fail "$icon is not a PNG"
  width=$(((${17} << 24) + (${18} << 16) + (${19} << 8) + ${20}))
  height=$(((${21} << 24) + (${22} << 16) + (${23} << 8) + ${24}))
  [ "$width x $height" = "$size x $size" ] || fail "$icon is ${width}x$height"
done

# ---- play it from the PATH ---------------------------------------------------------------
# A home of its own, so the run's data folder goes away with the root; no display, no content
# folder given: the program finds its installed content by itself.
mkdir -p "$work/home"
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u MIRENDAL_CONTENT_DIR -u XDG_DATA_HOME \
    HOME="$work/home" PATH="$root/usr/games:$PATH" "$@"
}
[ "$(run sh -c 'command -v mirendal')" = "$root/usr/games/mirendal" ] ||
  fail "mirendal on the PATH is not the installed one"
[ "$(run mirendal --version)" = "mirendal $version" ] ||
  fail "mirendal --version says '$(run mirendal --version)', the package is $version"
run mirendal play --headless --level 1 --json >"$work/play.json" 2>"$work/play.log" ||
  { cat "$work/play.log" >&2; fail "the installed game did not play level 1"; }
grep -q '"level": 1,' "$work/play.json" && grep -q '"scene": "Levels"' "$work/play.json" ||
  { cat "$work/play.json" >&2; fail "no summary of level 1"; }
[ -f "$work/home/.local/share/mirendal/playerData.data" ] ||
  fail "the run saved nothing in its data folder"
# The applications menu's launcher: the desktop entry's command without a link starts the game
# (here, without a display, its headless demo).
launcher=$(sed -n 's/^Exec=//p' "$share/applications/mirendal.desktop" | sed 's/ *%u//')
# shellcheck disable=SC2086
run $launcher >/dev/null 2>"$work/launcher.log" ||
  { cat "$work/launcher.log" >&2; fail "the launcher '$launcher' did not start the game"; }
grep -q 'running the headless demo' "$work/launcher.log" ||
  { cat "$work/launcher.log" >&2; fail "the launcher '$launcher' did not start the game"; }
# The content it played is the installed copy: with one of its settings broken, it refuses.
store=$share/mirendal/settings/store.json
cp "$store" "$work/store.json"
echo '[]' >"$store"
if run mirendal play --headless --level 1 --json >/dev/null 2>"$work/broken.log"; then
  fail "the game played with a broken installed setting: it did not read the installed content"
fi
grep -q "$store" "$work/broken.log" || { cat "$work/broken.log" >&2; fail "wrong complaint"; }
cp "$work/store.json" "$store"

# ---- remove it: nothing left -------------------------------------------------------------
if [ "$(id -u)" = 0 ]; then
  dpkg --root="$root" --purge mirendal >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --purge failed"; }
  left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' \
    ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
  [ -z "$left" ] || fail "left behind after removal: $left"
  [ -z "$(dpkg-query --admindir="$admin" -W mirendal 2>/dev/null)" ] ||
    fail "dpkg still lists mirendal"
fi
rm -rf "$root"
echo "package test: $(basename "$deb") builds, passes lintian, installs, plays and goes away"
