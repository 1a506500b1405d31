#!/usr/bin/env bash
# Start-up time of the optimised player: from its exec to the first frame of the title (scene 0), on
# the demo game, each run in a fresh copy of the game folder. The player prints each frame
# (--print-frames); at the title's first line the wall time since the exec and the process's CPU time
# so far (user + system of all its threads, from /proc) are taken and the player is stopped. Prints
# each run and the min, median and max.
#   scripts/startup.sh [RUNS]                 headless, the player of build/release (built first); fails
#                                             when the median passes STARTUP_GOAL_MS (default 300) or a
#                                             run passes STARTUP_MAX_MS (default 500)
#   STARTUP_WINDOW=1 scripts/startup.sh [RUNS]
#                                             in a window on a virtual display of its own (Xvfb, no
#                                             window manager), in turn with the bare SDL2 program of
#                                             bench/bare/sdl_loop.cpp (built first) to its first frame
#                                             shown; prints the ratios pair by pair and fails when
#                                             fewer than half of them are within 2
#   STARTUP_VS=/path/to/program scripts/startup.sh [RUNS]
#                                             runs that program in turn with the player (A B A B ...)
#                                             and prints the ratios A/B pair by pair; with
#                                             STARTUP_VS=$PWD/build/bench/bare_sdl_loop headless, the
#                                             bare program's exec to its first frame
#   STARTUP_CPUS=LIST                         every program runs on these processors (taskset -c)
#   STARTUP_PLAYER=/path/to/player            measures another player
# A program that shows no title frame in STARTUP_TIMEOUT seconds (default 30) fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10}
window=${STARTUP_WINDOW:-0}
baseline=${STARTUP_VS:-}
bash scripts/build.sh release >/dev/null
if [ "$window" = 1 ] && [ -z "$baseline" ]; then
  bash scripts/build.sh bench >/dev/null
  baseline=$root/build/bench/bare_sdl_loop
fi
. scripts/measuring.sh
start_runs "$window"
build/release/demogame "$work/game" >/dev/null
python3 - "${STARTUP_PLAYER:-$root/build/release/player}" "$baseline" "$work" "$runs" "${STARTUP_GOAL_MS:-300}" \
  "${STARTUP_MAX_MS:-500}" "$window" "${STARTUP_TIMEOUT:-30}" "${STARTUP_CPUS:-}" "$root/scripts" <<'EOF'
import os, statistics, sys, time

player, baseline, work, runs, goal, bound, window, limit, cpus, scripts = sys.argv[1:11]
runs, goal, bound, limit = int(runs), float(goal), float(bound), float(limit)
sys.path.insert(0, scripts)
from frameruns import Run
tick = os.sysconf("SC_CLK_TCK")

def measure(program, n):
    run = Run([program, "--print-frames"] + (["--headless"] if window == "0" else []), work, n, cpus)
    wall = cpu = None
    for words in run.frames(limit):
        if words[3] == b"0":
            wall = (time.monotonic() - run.started) * 1000
            fields = open("/proc/%d/stat" % run.p.pid).read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) * 1000 / tick
            break
    run.stop()
    if wall is None:
        sys.exit("startup: %s showed no title frame in %.0f s" % (program, limit))
    return wall, cpu

def summary(name, values, digits=0):
    f = "%%.%df" % digits
    return ("%s min " + f + " median " + f + " max " + f) % (name, min(values), statistics.median(values), max(values))

a, b = [], []
for n in range(runs):
    a.append(measure(player, 2 * n))
    line = "run %d: wall %.0f ms cpu %.0f ms" % (n + 1, a[-1][0], a[-1][1])
    if baseline:
        b.append(measure(baseline, 2 * n + 1))
        line += " | baseline wall %.0f ms cpu %.0f ms | ratio wall %.2f" % (b[-1] + (a[-1][0] / b[-1][0],))
    print(line, flush=True)
print(summary("wall ms:", [w for w, _ in a]) + " | " + summary("cpu ms:", [c for _, c in a]))
if baseline:
    ratios = [x[0] / y[0] for x, y in zip(a, b)]
    print("baseline " + summary("wall ms:", [w for w, _ in b]) + " | " + summary("cpu ms:", [c for _, c in b]))
    print(summary("ratio wall:", ratios, 2) + " | " + summary("ratio cpu:", [x[1] / max(y[1], 1) for x, y in zip(a, b)], 2))
if window == "1":
    within = sum(r <= 2 for r in ratios)
    print("%d of %d pairs within 2x" % (within, len(ratios)))
    if 2 * within <= len(ratios):
        sys.exit("startup: the goal in a window is a ratio of 2 at most to the bare program in most pairs")
else:
    walls = [w for w, _ in a]
    if statistics.median(walls) > goal or max(walls) > bound:
        sys.exit("startup: the goal is a median of %.0f ms and at most %.0f ms a run" % (goal, bound))
EOF
