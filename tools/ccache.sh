# Sourced by the build scripts: when ccache is installed, compile through it with paths taken relative to the
# checkout, so a fresh clone (CI) reuses what an earlier build of the same sources compiled.
# Sets CCACHE_ARGS for the cmake configure line.
CCACHE_ARGS=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  CCACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
