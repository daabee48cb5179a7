#!/usr/bin/env bash
# Configures and builds one build tree, all of it or the targets given after "--".
# Usage: tools/build.sh DIR [extra cmake arguments...] [-- target...]  (DIR: absolute, or in the
# checkout)
# CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (default: one per core). With ccache
# installed, every compile goes through it: a tree built before, in this checkout or another on
# the same machine, is rebuilt from the cache.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
case $dir in
    /*) ;;
    *) dir=$top/$dir ;;
esac
cmake_args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    cmake_args+=("$1")
    shift
done
[ $# -gt 0 ] && shift
targets=("$@")
if command -v ccache >/dev/null; then
    cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths inside the checkout are hashed relative to it, so that a fresh clone elsewhere finds
    # what an earlier one compiled.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" >/dev/null
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    ${targets[@]+--target "${targets[@]}"}
