#!/usr/bin/env bash
# Installs everything Orvenda needs to build, run and test on Debian 12 (run as root).
set -euo pipefail

packages=(
  # toolchain
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config git ccache
  # libraries
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libopus-dev portaudio19-dev
  libpaho-mqtt-dev libpaho-mqttpp-dev libssl-dev librtmidi-dev nlohmann-json3-dev zlib1g-dev
  # the sound libraries themselves, so their error printing can be routed through our console
  libasound2-dev libjack-jackd2-dev
  # chat: WebP and more picture formats for the toolkit's image reader
  qt5-image-formats-plugins
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # speech programs the speech engine starts (espeak-ng-espeak provides the "espeak" name)
  espeak-ng espeak-ng-espeak speech-dispatcher speech-dispatcher-espeak-ng
  # test peers: private PulseAudio with null sinks (speech and audio tests), JACK dummy server (MIDI tests)
  pulseaudio pulseaudio-utils jackd2
  # directory downloads over HTTP(S)
  libcurl4-openssl-dev
  # live-feed tests: a real MQTT broker, its command-line clients and the TLS material for it
  mosquitto mosquitto-clients openssl
  # reflector test peer: ss (start.sh), gcc for its loopback shim, apt/dpkg-deb for the server download
  iproute2 gcc
  # window end-to-end tests and tools/screenshot.sh: a virtual X server, window grabs, key presses
  xvfb xauth x11-apps netpbm xdotool
  # tools/demo.sh: announcements spoken by espeak-ng, resampled to 16 kHz
  sox
  # bench/soak.sh: the live feed's generator and the recordings' comparison
  python3
  # a real screen reader on a private accessibility desktop (tests/peers/a11y), and Orca's own words in German
  at-spi2-core python3-pyatspi orca x11-utils dbus locales
  # the window's icons and the chat's emoji: a font that has them (else empty boxes)
  fonts-noto-color-emoji
  # tools/package-check.sh: the Debian package and the checks of its desktop files
  dpkg-dev desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The protocol-2.0 reflector server the tests talk to: Debian trixie's, unpacked under /tmp (nothing installed).
bash "$(dirname "$0")/../tests/peers/reflector/fetch.sh"
