#!/usr/bin/env bash
# Builds the Debian package and checks it the way CI does: desktop entry and AppStream metainfo valid, lintian
# without errors, the expected files inside, and (as root) an install with apt that pulls the dependencies,
# orvenda-cli --version from /usr/bin, and the removal again.
#   tools/package-check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "package-check: $build is not configured" >&2; exit 2; }

cmake --build "$build" -j "$(nproc)" --target orvenda orvenda-cli orvenda_desktop_files
rm -f "$build"/orvenda_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^project(Orvenda VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build/orvenda_${version}_amd64.deb"
[ -f "$deb" ] || { echo "package-check: $deb was not made:" >&2; ls "$build"/*.deb >&2 || true; exit 1; }
echo "package: $deb"

desktop-file-validate packaging/org.orvenda.orvenda.desktop
appstreamcli validate --no-net --pedantic "$build/packaging/org.orvenda.orvenda.metainfo.xml"
lintian --fail-on error --info "$deb"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/orvenda ./usr/bin/orvenda-cli ./usr/share/applications/org.orvenda.orvenda.desktop \
         ./usr/share/icons/hicolor/scalable/apps/orvenda.svg ./usr/share/icons/hicolor/48x48/apps/orvenda.png \
         ./usr/share/icons/hicolor/256x256/apps/orvenda.png ./usr/share/metainfo/org.orvenda.orvenda.metainfo.xml \
         ./usr/share/man/man1/orvenda-cli.1.gz ./usr/share/man/man1/orvenda.1.gz \
         ./usr/share/orvenda/network.example.json \
         ./usr/share/doc/orvenda/copyright; do
  grep -qx "$f" <<<"$contents" || { echo "package-check: $f missing from the package" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libopus0 libportaudio2 libqt5widgets5 libpaho-mqttpp3; do
  grep -q "$lib" <<<"$depends" || { echo "package-check: no dependency on $lib" >&2; exit 1; }
done

if [ "$(id -u)" != 0 ]; then
  echo "package-check: not root, so the install with apt is left out"
  exit 0
fi
if dpkg-query -W -f='${Status}' orvenda 2>/dev/null | grep -q "install ok installed"; then
  echo "package-check: orvenda is already installed here; the install check leaves it alone" >&2
  exit 1
fi
trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq orvenda >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb"
/usr/bin/orvenda-cli --version
missing=$(ldd /usr/bin/orvenda /usr/bin/orvenda-cli | grep 'not found' || true)
[ -z "$missing" ] || { echo "package-check: libraries not found: $missing" >&2; exit 1; }
echo "package-check: all checks passed"
