#!/usr/bin/env bash
# Builds one flavour: "release" (the optimised player), "test" (all tests under AddressSanitizer and
# UndefinedBehaviorSanitizer), "tsan" (the tests that run threads, under ThreadSanitizer), "vectors"
# (the pixel tests, optimised, with the vectorised loop copies that sanitizer builds leave out, and the
# optimised player), "plain" (the graphics tests as "test" builds them, on a graphics library without
# the effects' vector paths) or "bench" (benchmarks). Targets named after the flavour are built alone
# ("bash scripts/build.sh test scenes_tests": one test program and what it links).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
# A compiler cache, when one is installed, shares objects between builds and checkouts: paths below the
# checkout are hashed relative to it, so a fresh clone in another folder finds the objects of this one.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case "$flavour" in
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAYER_TESTS=OFF "${launcher[@]}" ;;
  test)    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAYER_UNITY=ON -DPLAYER_SANITIZE=ON -DPLAYER_TESTS=ON -DPLAYER_WERROR=ON "${launcher[@]}" ;;
  tsan)    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAYER_UNITY=ON -DPLAYER_TSAN=ON -DPLAYER_TESTS=ON -DPLAYER_WERROR=ON "${launcher[@]}" ;;
  vectors) cmake -S . -B build/vectors -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAYER_UNITY=ON -DPLAYER_TESTS=ON -DPLAYER_WERROR=ON "${launcher[@]}" ;;
  plain)   cmake -S . -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAYER_UNITY=ON -DPLAYER_SANITIZE=ON -DPLAYER_TESTS=ON -DPLAYER_WERROR=ON -DPLAYER_FX_VECTORS=OFF "${launcher[@]}" ;;
  bench)   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAYER_TESTS=OFF -DPLAYER_BENCH=ON "${launcher[@]}" ;;
  *) echo "usage: $0 [release|test|tsan|vectors|plain|bench]" >&2; exit 2 ;;
esac
# The thread checker's build makes only the programs of the tests it runs; the optimised tests' build
# makes the pixel tests and the optimised player with its demo, which the soak plays; the plain build
# makes the graphics tests (its other objects are those of the test build, which a compiler cache serves).
targets=()
[ "$flavour" = tsan ] && targets=(--target thread_tests)
[ "$flavour" = vectors ] && targets=(--target gfx_tests platform_tests player demogame)
[ "$flavour" = plain ] && targets=(--target gfx_tests)
[ $# -gt 1 ] && targets=(--target "${@:2}")
cmake --build "build/$flavour" -j "${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
