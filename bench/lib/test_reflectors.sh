# Sourced by the bench scripts that run test programs which start their own reflectors: those run under a
# folder of the bench's, so that what a crashed test process left running can be ended. The caller sets `work`
# (its temporary folder) first.
export ORVENDA_REFLECTOR_DIR="$work/reflector"
mkdir -p "$ORVENDA_REFLECTOR_DIR"
[ -d /tmp/orvenda-reflector/v2 ] && ln -s /tmp/orvenda-reflector/v2 "$ORVENDA_REFLECTOR_DIR/v2"

# Ends every reflector still running under the folder and removes its run directory.
stop_test_reflectors() {
  local d
  for d in "$ORVENDA_REFLECTOR_DIR"/run-*; do
    [ -d "$d" ] && bash tests/peers/reflector/stop.sh --kill "${d##*-}" "$(basename "$d" | cut -d- -f2)" >/dev/null 2>&1
    rm -rf "$d"
  done
}
