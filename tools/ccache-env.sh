# Sourced by tools/test.sh and tools/run.sh: compiled objects are kept by ccache in a folder
# outside the clone, with paths taken relative to the source root, so a build of the same
# tree anywhere on this machine (a fresh clone included) reuses them.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
# A miss costs the compile alone: the dependencies come from the compiler's own -MD output
# instead of a second run of the preprocessor.
export CCACHE_DEPEND=true
# Headers' times stay checked: a header changed while a compile that reads it runs must not
# get that object stored under the key of its new content.
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
CORVANE_CCACHE_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
