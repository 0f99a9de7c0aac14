#!/usr/bin/env bash
# Installs every Debian package KARVEL needs to build, run, test and benchmark.
# Safe to run again: packages already present are skipped.
set -euo pipefail

# libjack-jackd2-dev sits beside libmpv-dev so apt settles on JACK 2 from the start: libmpv-dev
# alone pulls JACK 1's libjack-dev, which a later jackd2 would remove together with libmpv-dev.
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel
  qml6-module-qtmultimedia qml6-module-qttest
  qt6-translations-l10n qt6-xdgdesktopportal-platformtheme xdg-desktop-portal xdg-desktop-portal-gtk
  qcoro-qt6-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  librubberband-dev rubberband-cli libqm-dsp-dev libchromaprint-dev
  libmpv-dev libjack-jackd2-dev librtmidi-dev jackd2 libtag1-dev nlohmann-json3-dev qtkeychain-qt6-dev
  postgresql libpq-dev libsqlite3-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev hyperfine curl mpv fluidsynth fluid-soundfont-gm aubio-tools python3 faketime
  fonts-noto-cjk adwaita-icon-theme shared-mime-info
  desktop-file-utils appstream dpkg-dev lintian
  pulseaudio playerctl dbus dbus-x11 xvfb gnome-keyring xauth openbox x11-utils
  # The video picture, drawn through OpenGL, needs Mesa on Xvfb.
  libgl1-mesa-dri libglx-mesa0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
