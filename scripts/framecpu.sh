#!/usr/bin/env bash
# Processor time a frame of the optimised player at 60 frames a second, against the bare SDL2 loop of
# bench/bare/sdl_loop.cpp, run in turn (player, loop, player, loop ...), each run in a fresh copy of
# the demo game. The player test-plays a stage of the demo; from its frame FROM to its frame TO the
# processor time of all its threads is read from /proc and the program is stopped; the loop is
# measured over the same frames. Prints each pair, the medians, the ratio pair by pair, and the share
# of pairs within the goal of 2.
#   scripts/framecpu.sh [RUNS]                   headless (the loop on SDL2's dummy video driver)
#   FRAMECPU_WINDOW=1 scripts/framecpu.sh [RUNS] in a window on $DISPLAY (software renderer on both)
#   FRAMECPU_STAGE, FRAMECPU_FROM, FRAMECPU_TO   the stage (default Meadow), the frames (120, 420)
# The player and the loop are those of build/release and build/bench (both built first);
# FRAMECPU_PLAYER=/path/to/player measures another player.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
bash scripts/build.sh release >/dev/null
bash scripts/build.sh bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/demogame "$work/game" >/dev/null
exec python3 - "${FRAMECPU_PLAYER:-$PWD/build/release/player}" "$PWD/build/bench/bare_sdl_loop" "$work" "$runs" \
  "${FRAMECPU_WINDOW:-0}" "${FRAMECPU_STAGE:-data\\stg4\\Meadow.stg4_914}" "${FRAMECPU_FROM:-120}" \
  "${FRAMECPU_TO:-420}" <<'EOF'
import os, shutil, statistics, subprocess, sys

player, loop, work, runs, window, stage, first, last = sys.argv[1:9]
runs, first, last = int(runs), int(first), int(last)

def cpu_ms(pid):
    # The run time of each of its threads, in nanoseconds (the stat file counts in clock ticks).
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, task)).read().split()[0])
        except OSError:
            pass
    return total / 1e6

def run(args, n):
    folder = os.path.join(work, "run%d" % n)
    shutil.copytree(os.path.join(work, "game"), folder)
    if window == "0":
        args = args + ["--headless"]
    p = subprocess.Popen(args + ["--print-frames"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    start = None
    for line in p.stdout:
        words = line.split()
        if len(words) < 2 or words[0] != b"frame":
            continue
        frame = int(words[1])
        if frame == first:
            start = cpu_ms(p.pid)
        elif frame == last:
            spent = cpu_ms(p.pid) - start
            break
    else:
        spent = None
    p.kill()
    p.wait()
    shutil.rmtree(folder)
    if spent is None:
        sys.exit("framecpu: %s did not reach frame %d" % (args[0], last))
    return spent / (last - first)

a, b = [], []
for n in range(runs):
    a.append(run([player, "--test-play", stage], 2 * n))
    b.append(run([loop], 2 * n + 1))
    print("run %d: player %.3f ms a frame | loop %.3f ms | ratio %.2f" % (n + 1, a[-1], b[-1], a[-1] / max(b[-1], 1e-9)),
          flush=True)
ratios = [x / max(y, 1e-9) for x, y in zip(a, b)]
print("median: player %.3f ms, loop %.3f ms, ratio %.2f; %d of %d pairs within 2x" %
      (statistics.median(a), statistics.median(b), statistics.median(ratios), sum(r <= 2 for r in ratios), len(ratios)))
EOF
