#!/usr/bin/env bash
# Checks the Debian packages on this machine: they install with their
# dependencies, korvel-cli needs no Qt, korvel-cli --version runs, the
# manual pages and the desktop entry are in place, the installed korvel finds its translation and help
# pages, and `dpkg -r` removes every file it brought. It needs root (dpkg),
# which is why it is a script and not part of the test suite.
#
#   sudo scripts/check-deb.sh [PACKAGE.deb]   # default: build/package/korvel_*.deb
#                                             # (korvel-cli_*.deb is taken from beside it)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "check-deb: FAILED: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run as root (sudo $0)"
deb=${1:-$(ls -t build/package/korvel_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || fail "no package; build it with scripts/build-deb.sh"
cli_deb=$(ls "$(dirname "$deb")"/korvel-cli_*.deb 2>/dev/null | head -n 1)
[ -f "$cli_deb" ] || fail "no korvel-cli package beside $deb"
for package in korvel korvel-cli; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        fail "$package is installed already; this check would remove it (dpkg -r $package first)"
    fi
done

echo "check-deb: packages $cli_deb $deb"
dpkg-deb --field "$cli_deb" Package Version Depends
dpkg-deb --field "$deb" Package Version Depends Recommends
dpkg-deb --field "$cli_deb" Depends | grep -qi qt && fail "korvel-cli depends on Qt"
# dpkg -i leaves missing dependencies unconfigured; apt brings them.
if ! dpkg -i "$cli_deb" "$deb"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -f -qq >/dev/null
fi
for package in korvel korvel-cli; do
    dpkg-query -W -f='${Status}\n' "$package" | grep -q "install ok installed" ||
        fail "$package not installed"
done
ldd /usr/bin/korvel-cli | grep -qi qt && fail "korvel-cli links Qt"
mapfile -t files < <(dpkg -L korvel korvel-cli | while read -r path; do [ -f "$path" ] && echo "$path"; done)

version=$(korvel-cli --version | head -n 1)
[ "$version" = "korvel-cli (Korvel) 1.60" ] || fail "korvel-cli --version said: $version"
echo "check-deb: $version"
korvel-cli --help | grep -q -- "--parallel" || fail "korvel-cli --help lacks --parallel"
[ -f /usr/share/man/man1/korvel-cli.1.gz ] || fail "no manual page of korvel-cli"
[ -f /usr/share/man/man1/korvel.1.gz ] || fail "no manual page of korvel"
[ -f /usr/share/bash-completion/completions/korvel-cli ] || fail "no bash completion"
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

dpkg -r korvel korvel-cli >/dev/null
for path in "${files[@]}"; do
    [ ! -e "$path" ] || fail "left behind after dpkg -r: $path"
done
[ ! -e /usr/share/korvel ] || fail "left behind after dpkg -r: /usr/share/korvel"
echo "check-deb: removed cleanly"
