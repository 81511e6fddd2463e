#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libqt6webenginecore6-bin libqt6printsupport6 qt6-svg-dev qt6-translations-l10n
  # printing: the page's PDF drawn on the printer
  qt6-pdf-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick
  fonts-dejavu-core fonts-liberation fontconfig
  libgl1-mesa-dri libegl1 libnss3 libxkbfile1
  # the main window asks the X server whether a window manager runs
  libxcb1-dev
  # update over FTP: password in the desktop keyring; FTP server for the tests
  qtkeychain-qt6-dev python3-pyftpdlib
  # model card export: the office and its UNO headers' sources
  libreoffice-writer libreoffice-dev unzip
  # the office's own menus and dialogs in Russian, and its Russian spelling
  libreoffice-l10n-ru hunspell-ru
  # accessibility checked from outside over AT-SPI
  dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # the installed program: menu entry and metainfo checks; PDF text read back
  appstream desktop-file-utils poppler-utils
  # a window manager on a private display, for the window's and menus' places
  openbox
  # the fuzz harnesses: clang with libFuzzer and the sanitizers' runtime
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# vsftpd for the update tests, unpacked into the checkout and run unprivileged
# (its Debian package conflicts with python3-pyftpdlib's server role, so it is
# not installed): the server and the one library it needs beside the system's.
tools="$(cd "$(dirname "$0")/.." && pwd)/.test-tools/vsftpd"
if [ ! -x "$tools/usr/sbin/vsftpd" ]; then
  work=$(mktemp -d)
  chmod 777 "$work"
  if (cd "$work" && apt-get download vsftpd libwrap0 >/dev/null 2>&1); then
    mkdir -p "$tools"
    for deb in "$work"/*.deb; do dpkg -x "$deb" "$tools"; done
  else
    echo "install-deps: vsftpd could not be fetched; its tests will be skipped" >&2
  fi
  rm -rf "$work"
fi
