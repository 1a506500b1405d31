#!/usr/bin/env bash
# Start-up time of the optimised player: from its exec to the first frame of the title (scene 0),
# headless, on the demo game, each run in a fresh copy of the game folder. The player prints each
# frame (--print-frames); at the title's first line the wall time since the exec and the process's CPU
# time so far (user + system of all its threads, from /proc, in clock ticks) are taken and the player
# is stopped. Prints each run and the min, median and max, and fails when the median passes
# STARTUP_GOAL_MS (default 300) or a run passes STARTUP_MAX_MS (default 500).
#   scripts/startup.sh [RUNS]                 the player of build/release (built first)
#   STARTUP_VS=/path/to/player scripts/startup.sh [RUNS]
#                                             runs that player in turn with this one (A B A B ...) and
#                                             prints the ratios A/B pair by pair
#   STARTUP_VS=$PWD/build/bench/bare_sdl_loop scripts/startup.sh [RUNS]
#                                             against the bare SDL2 program's exec to its first present
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
bash scripts/build.sh release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/demogame "$work/game" >/dev/null
exec python3 - "$PWD/build/release/player" "${STARTUP_VS:-}" "$work" "$runs" "${STARTUP_GOAL_MS:-300}" \
  "${STARTUP_MAX_MS:-500}" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

player, baseline, work, runs, goal, bound = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
tick = os.sysconf("SC_CLK_TCK")

def run(program, n):
    folder = os.path.join(work, "run%d" % n)
    shutil.copytree(os.path.join(work, "game"), folder)
    start = time.monotonic()
    p = subprocess.Popen([program, "--headless", "--print-frames"], cwd=folder, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    wall = cpu = None
    for line in p.stdout:
        words = line.split()
        if len(words) >= 4 and words[0] == b"frame" and words[3] == b"0":
            wall = (time.monotonic() - start) * 1000
            fields = open("/proc/%d/stat" % p.pid).read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) * 1000 / tick
            break
    p.kill()
    p.wait()
    shutil.rmtree(folder)
    if wall is None:
        sys.exit("startup: %s showed no title frame" % program)
    return wall, cpu

def summary(name, values, digits=0):
    f = "%%.%df" % digits
    return ("%s min " + f + " median " + f + " max " + f) % (name, min(values), statistics.median(values), max(values))

a, b = [], []
for n in range(runs):
    a.append(run(player, 2 * n))
    line = "run %d: wall %.0f ms cpu %.0f ms" % (n + 1, a[-1][0], a[-1][1])
    if baseline:
        b.append(run(baseline, 2 * n + 1))
        line += " | baseline wall %.0f ms cpu %.0f ms" % b[-1]
    print(line, flush=True)
print(summary("wall ms:", [w for w, _ in a]) + " | " + summary("cpu ms:", [c for _, c in a]))
if baseline:
    print("baseline " + summary("wall ms:", [w for w, _ in b]) + " | " + summary("cpu ms:", [c for _, c in b]))
    print(summary("ratio wall:", [x[0] / y[0] for x, y in zip(a, b)], 2) + " | " +
          summary("ratio cpu:", [x[1] / max(y[1], 1) for x, y in zip(a, b)], 2))
walls = [w for w, _ in a]
if statistics.median(walls) > goal or max(walls) > bound:
    sys.exit("startup: the goal is a median of %.0f ms and at most %.0f ms a run" % (goal, bound))
EOF
