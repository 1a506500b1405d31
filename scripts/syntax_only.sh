#!/usr/bin/env bash
# The compiler launcher of the one-unit checks (CMakeLists.txt): runs the compile it is given with
# -fsyntax-only, then leaves an empty file as the object the build expects, so that a check runs again
# only when one of the sources or headers it read changes.
set -euo pipefail
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only
[ -z "$out" ] || : >"$out"
