#!/usr/bin/env bash
# Checks the Debian package on this machine: it installs with its
# dependencies, korvel-cli --version runs, the manual page and the desktop
# entry are in place, the installed korvel finds its translation and help
# pages, and `dpkg -r` removes every file it brought. It needs root (dpkg),
# which is why it is a script and not part of the test suite.
#
#   sudo scripts/check-deb.sh [PACKAGE.deb]   # default: build/package/korvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root (sudo $0)"
deb=${1:-$(ls -t build/package/korvel_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || fail "no package; build it with scripts/build-deb.sh"
if dpkg-query -W -f='${Status}' korvel 2>/dev/null | grep -q "install ok installed"; then
    fail "korvel is installed already; this check would remove it (dpkg -r korvel first)"
fi

echo "check-deb: package $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
# dpkg -i leaves missing dependencies unconfigured; apt brings them.
if ! dpkg -i "$deb"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -f -qq >/dev/null
fi
dpkg-query -W -f='${Status}\n' korvel | grep -q "install ok installed" || fail "not installed"
mapfile -t files < <(dpkg -L korvel | while read -r path; do [ -f "$path" ] && echo "$path"; done)

version=$(korvel-cli --version | head -n 1)
[ "$version" = "korvel-cli (Korvel) 1.60" ] || fail "korvel-cli --version said: $version"
echo "check-deb: $version"
korvel-cli --help | grep -q -- "--parallel" || fail "korvel-cli --help lacks --parallel"
[ -f /usr/share/man/man1/korvel-cli.1.gz ] || fail "no manual page"
desktop-file-validate /usr/share/applications/korvel.desktop || fail "invalid desktop entry"
[ -f /usr/share/icons/hicolor/scalable/apps/korvel.svg ] || fail "no icon"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
first=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    korvel --lang en --help | head -n 1)
[ "$first" = "Usage: korvel [--lang en|zh]" ] || fail "korvel --lang en --help said: $first"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" korvel --lang en --help |
    grep -q "^Help page: /usr/share/korvel/help/index.en.html$" || fail "help page not found"
echo "check-deb: installed ${#files[@]} files; the programs run"

dpkg -r korvel >/dev/null
for path in "${files[@]}"; do
    [ ! -e "$path" ] || fail "left behind after dpkg -r: $path"
done
[ ! -e /usr/share/korvel ] || fail "left behind after dpkg -r: /usr/share/korvel"
echo "check-deb: removed cleanly"
