#!/usr/bin/env bash
# Processor time a frame of the optimised player at 60 frames a second, against the bare SDL2 loop of
# bench/bare/sdl_loop.cpp, run in turn (player, loop, player, loop ...), each run in a fresh copy of
# the demo game without its music file (the loop plays none). The player test-plays a stage of the
# demo; from its frame FROM to its frame TO the processor time of all its threads is read from /proc
# and the program is stopped; the loop is measured over the same frames. Prints each round, the
# medians, the ratio pair by pair and the share of pairs within the goal of 2, and fails when fewer
# than half of the pairs are within it, or when a program stops presenting before its frame TO (it is
# given FRAMECPU_TIMEOUT seconds, default 60).
#   scripts/framecpu.sh [RUNS]                   headless (the loop on SDL2's dummy video driver)
#   FRAMECPU_WINDOW=1 scripts/framecpu.sh [RUNS] in a window on a virtual display of its own (Xvfb, no
#                                                window manager), both through SDL2's software
#                                                renderer and the window's framebuffer
#   FRAMECPU_STAGE, FRAMECPU_FROM, FRAMECPU_TO   the stage (default Meadow), the frames (120, 420)
#   FRAMECPU_CPUS=LIST                           every program runs on these processors (taskset -c)
# The player and the loop are those of build/release and build/bench (both built first);
# FRAMECPU_PLAYER=/path/to/player measures another player, and FRAMECPU_VS=/path/to/player runs a
# second player in each round (player, second player, loop), each measured against the same loop.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10}
bash scripts/build.sh release >/dev/null
bash scripts/build.sh bench >/dev/null
. scripts/measuring.sh
start_runs "${FRAMECPU_WINDOW:-0}"
build/release/demogame "$work/game" >/dev/null
rm -f "$work"/game/bgm/*
python3 - "${FRAMECPU_PLAYER:-$root/build/release/player}" "${FRAMECPU_VS:-}" "$root/build/bench/bare_sdl_loop" \
  "$work" "$runs" "${FRAMECPU_WINDOW:-0}" "${FRAMECPU_STAGE:-data\\stg4\\Meadow.stg4_914}" "${FRAMECPU_FROM:-120}" \
  "${FRAMECPU_TO:-420}" "${FRAMECPU_TIMEOUT:-60}" "${FRAMECPU_CPUS:-}" "$root/scripts" <<'EOF'
import statistics, sys

player, second, loop, work, runs, window, stage, first, last, limit, cpus, scripts = sys.argv[1:13]
runs, first, last, limit = int(runs), int(first), int(last), float(limit)
sys.path.insert(0, scripts)
from frameruns import Run, cpu_ms

def measure(args, n):
    run = Run(args + (["--headless"] if window == "0" else []) + ["--print-frames"], work, n, cpus)
    start = spent = None
    seen = 0
    for words in run.frames(limit):
        seen = int(words[1])
        if seen == first:
            start = cpu_ms(run.p.pid)
        elif seen == last and start is not None:
            spent = cpu_ms(run.p.pid) - start
            break
    run.stop()
    if spent is None:
        sys.exit("framecpu: %s did not reach frame %d in %.0f s (it stopped after frame %d)" % (run.name, last, limit, seen))
    return spent / (last - first)

names = ["player"] + (["vs"] if second else [])
programs = [[player, "--test-play", stage]] + ([[second, "--test-play", stage]] if second else [])
times = {name: [] for name in names + ["loop"]}
count = 0
for n in range(runs):
    for name, args in zip(names + ["loop"], programs + [[loop]]):
        times[name].append(measure(args, count))
        count += 1
    line = "run %d:" % (n + 1)
    for name in names:
        line += " %s %.3f ms a frame (ratio %.2f) |" % (name, times[name][-1], times[name][-1] / max(times["loop"][-1], 1e-9))
    print(line + " loop %.3f ms" % times["loop"][-1], flush=True)
failed = False
for name in names:  # the goal is the first player's; a second one is measured beside it
    ratios = [x / max(y, 1e-9) for x, y in zip(times[name], times["loop"])]
    within = sum(r <= 2 for r in ratios)
    print("%s: median %.3f ms a frame, loop %.3f ms, ratio median %.2f (min %.2f, max %.2f); %d of %d pairs within 2x" %
          (name, statistics.median(times[name]), statistics.median(times["loop"]), statistics.median(ratios),
           min(ratios), max(ratios), within, len(ratios)))
    failed = failed or (name == "player" and 2 * within <= len(ratios))
if failed:
    sys.exit("framecpu: the goal is a ratio of 2 at most in most pairs")
EOF
