#!/usr/bin/env bash
# Installs the Debian packages that Korvel builds, tests and runs with, when
# any is missing. Quiet and quick when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
    qt6-translations-l10n
    libcurl4-openssl-dev libssl-dev zlib1g-dev libsimpleini-dev libcli11-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    nginx-light tinyproxy python3 python3-pyftpdlib openssl curl
    fonts-wqy-zenhei xvfb xauth
    help2man librsvg2-bin desktop-file-utils dpkg-dev lintian fakeroot
    chromium-headless-shell
    dbus-daemon
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
