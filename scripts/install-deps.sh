#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Safe to run again: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev librsvg2-bin
  qttranslations5-l10n
  libtiff-dev libjpeg-dev zlib1g-dev libminizip-dev libjsoncpp-dev librapidxml-dev
  libusb-1.0-0-dev libsane-dev libgtest-dev libgmock-dev
  # run time: OCR program, fonts, printing
  tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-osd fonts-wqy-zenhei
  cups cups-client cups-bsd
  # tests and benchmarks
  libtiff-tools poppler-utils unzip python3 unpaper img2pdf
  iproute2 util-linux procps xvfb xauth xdotool locales
  # screenshots: a tray manager and a screen grabber
  trayer imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
