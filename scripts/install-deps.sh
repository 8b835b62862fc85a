#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need.
# Quiet and quick when everything is already there; safe to run again.
# With "web": also what the web page's build and browser test need
# (emscripten, node, chromium, firefox-esr, and puppeteer-core from tests/web's lock file).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev libcli11-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libx11-dev libpng-dev libsndfile1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg xvfb xdotool x11-utils openbox
  man-db groff-base desktop-file-utils shared-mime-info libglib2.0-bin dpkg-dev lintian
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps gstreamer1.0-libav
  dosfstools mtools genisoimage xorriso
)
# googletest: GoogleTest's sources, built into the film library's WebAssembly tests.
# firefox-esr: the second browser of the page's browser test.
[ "${1:-}" = web ] && packages+=(emscripten chromium firefox-esr googletest)
# Node and npm: Debian's, unless a node that brings its own npm is there.
if [ "${1:-}" = web ]; then
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # Another apt-get or an unattended upgrade may hold the package manager's
  # lock: wait for it (up to 10 minutes) instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  echo "(if another package manager is running, this waits up to 10 minutes for it to finish)"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# puppeteer-core as the lock file pins it; it drives the system's chromium and
# firefox-esr and downloads no browser of its own.
if [ "${1:-}" = web ] && [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  echo "installing: puppeteer-core (tests/web)"
  npm ci --prefix tests/web --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null
fi
