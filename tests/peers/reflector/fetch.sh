#!/bin/bash
# Puts the protocol-2.0 reflector server (Debian trixie's svxreflector) and the libraries it needs under
# $ORVENDA_REFLECTOR_DIR/root (default /tmp/orvenda-reflector/v2) without installing anything system-wide:
# a private apt state pointed at the Debian archive this machine already uses, `apt-get download`, `dpkg-deb -x`.
# The server then runs through trixie's own loader (start.sh), so the system's libraries stay untouched.
set -euo pipefail
DIR="${ORVENDA_REFLECTOR_DIR:-/tmp/orvenda-reflector}/v2"
[ -x "$DIR/root/usr/bin/svxreflector" ] && { echo "reflector server present: $DIR/root"; exit 0; }
APT="$DIR/apt"
URI=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
if [ -z "$URI" ]; then
  URI=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' \
    /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$URI" ] || { echo "fetch.sh: no Debian archive found in the apt sources" >&2; exit 1; }
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$DIR/debs" "$DIR/root"
echo "deb [arch=amd64] $URI trixie main" > "$APT/sources.list"
: > "$APT/status"
opts=(-o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache"
      -o Dir::State::status="$APT/status" -o APT::Architecture=amd64)
apt-get "${opts[@]}" update -qq
cd "$DIR/debs"
apt-get "${opts[@]}" -o APT::Sandbox::User=root download -qq svxreflector libasyncaudio1.6t64 libasynccore1.6t64 libasynccpp1.6t64 libc6 \
  libgcc-s1 libgcrypt20 libgpg-error0 libjsoncpp26 libpopt0 libsigc++-2.0-0v5 libstdc++6 libasound2t64 libgsm1 \
  libopus0 libspeex1
for deb in *.deb; do dpkg-deb -x "$deb" "$DIR/root"; done
rm -rf "$DIR/debs" "$APT"
[ -x "$DIR/root/usr/bin/svxreflector" ] || { echo "fetch.sh: svxreflector missing after unpacking" >&2; exit 1; }
echo "reflector server fetched into $DIR/root"
