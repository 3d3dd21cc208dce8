# Sourced by tools/test.sh and tools/run.sh: compiled objects are kept by ccache in a folder
# outside the clone, with paths taken relative to the source root, so a build of the same
# tree anywhere on this machine (a fresh clone included) reuses them.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
# A miss costs the compile alone: the dependencies come from the compiler's own -MD output
# instead of a second run of the preprocessor.
export CCACHE_DEPEND=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
CORVANE_CCACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
