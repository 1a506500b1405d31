#!/usr/bin/env bash
# The resident memory of a whole-game run: the optimised player plays the demo from the title with a
# key script that waits for each scene (new game, the world map, the first stage to its clear, the
# result, the world map again, its menu and a save there, back to the title, its options page, the
# title again and its quit entry), while its resident size is sampled from /proc. Prints the curve
# ("seconds frame rss_kb"), the peak (VmHWM) and where the memory of the last sample lies
# (/proc/PID/smaps by mapping), and fails when the peak passes the goal or the run did not play the
# whole road (a scene missed, or the quit at its end not reached).
#   scripts/memory.sh                 headless: no window, no sound device
#   MEMORY_WINDOW=1 scripts/memory.sh in a window on a virtual display of its own (Xvfb) with SDL's
#                                     disk sound device, so that the synthesizer plays the music;
#                                     fails when the device played only silence
# MEMORY_GOAL_MB=N sets the goal (default 100), MEMORY_INTERVAL=S the seconds between samples,
# MEMORY_FLAVOUR=vectors plays the optimised player of the optimised tests' build (the test command's).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
goal_mb=${MEMORY_GOAL_MB:-100}
interval=${MEMORY_INTERVAL:-0.5}
window=${MEMORY_WINDOW:-0}
. scripts/measuring.sh
if [ "$window" = 1 ]; then need_own_display || exit 2; fi
flavour=${MEMORY_FLAVOUR:-release}
bash scripts/build.sh "$flavour" >/dev/null
bin=$root/build/$flavour

work=$(mktemp -d)
pid=""
own_display_pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$own_display_pid" ] && kill -0 "$own_display_pid" 2>/dev/null; then kill "$own_display_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/demogame" "$work/game" >/dev/null

# The key script: a section for each scene of the road, which begins when that scene shows its menu
# or its play (scene and state, as --print-frames names them) and counts input polls (about one a
# frame) from there, so that the road waits for each scene however long the one before lasts.
# Z 90, X 88, left/up/right/down 37-40.
cat >"$work/keys.txt" <<'KEYS'
# Title: new game, in the second slot.
@0 1
10 90
30 40
45 90
# World map: three steps right onto the first entrance, "yes" in its box.
@1 1
5 39
8 39
11 39
25 38
30 90
# The stage: right until the result shows; the result is confirmed.
@4 2
0- 39
@4 4
40 90
80 90
120 90
160 90
200 90
# World map: its menu.
@1 1
10 88
# Its menu: the save entry, the first slot, "yes"; out of the slot list, down to "to the title", "yes".
@2 1
14 90
34 38
44 90
54 38
64 90
99 88
119 40
129 40
139 40
154 90
179 38
189 90
# Title: up over its last entry to the options.
@0 1
20 38
30 38
45 90
# Options: two rows down, back to the title.
@5 1
23 40
33 40
63 88
# Title: down from the options to its last entry, which ends the program.
@0 1
20 40
40 90
KEYS
frames=3000    # a guard only: the road ends the program at its end, some 1300 frames in
seconds=$(( frames / 60 + 8 ))  # the window's run is stopped by time: start-up and the frames

cd "$work/game"
if [ "$window" = 1 ]; then
  start_own_display "$work"
  # SDL's disk sound device plays in real time into a file, which tells whether the music sounded.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$bin/player" --frames="$frames" --print-frames \
    --keys="$work/keys.txt" >"$work/frames.txt" 2>"$work/stderr.txt" &
  pid=$!
  mode="window, sound into a file"
else
  "$bin/player" --headless --frames="$frames" --print-frames --keys="$work/keys.txt" \
    >"$work/frames.txt" 2>"$work/stderr.txt" &
  pid=$!
  mode="headless"
  seconds=$(( seconds * 4 ))  # a guard only: the road ends the run
fi

echo "memory: $mode; seconds frame rss_kb"
start=$(date +%s.%N)
peak=0
while kill -0 "$pid" 2>/dev/null; do
  status=$(cat "/proc/$pid/status" 2>/dev/null || true)
  rss=$(awk '/^VmRSS:/ {print $2}' <<<"$status")
  hwm=$(awk '/^VmHWM:/ {print $2}' <<<"$status")
  [ -n "$rss" ] || break
  [ "$hwm" -gt "$peak" ] && peak=$hwm
  elapsed=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
  frame=$(tail -n 1 "$work/frames.txt" 2>/dev/null | awk '{print $2}')
  echo "memory: $elapsed ${frame:--} $rss"
  # Where the memory lies, from the last sample that could read the mappings.
  cp "/proc/$pid/smaps" "$work/smaps" 2>/dev/null || true
  if awk -v e="$elapsed" -v s="$seconds" 'BEGIN { exit !(e >= s) }'; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
    kill -KILL "$pid" 2>/dev/null || true
    break
  fi
  sleep "$interval"
done
code=0
wait "$pid" 2>/dev/null || code=$?
pid=""

# Resident kilobytes by kind of mapping.
if [ -s "$work/smaps" ]; then
  echo "memory: where the last sample's resident memory lies (kB):"
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = $6
      if (name == "") name = "[anonymous]"
      else if (name ~ /libLLVM|_dri\.so|libgallium|libGL|libEGL|libglapi|mesa/) name = "OpenGL driver (" name ")"
      else if (name ~ /\.(ttf|otf|ttc)$/) name = "font " name
      else if (name ~ /\.so/) name = "libraries"
      next
    }
    /^Rss:/ { rss[name] += $2 }
    END { for (n in rss) if (rss[n] >= 256) printf "memory:   %7d %s\n", rss[n], n }' "$work/smaps" | sort -k2 -rn
fi
# The scenes the frames showed, in order of first sight: title, world map, play, map menu, options;
# and the road's end, the title's quit entry, which ends the program well before the frame guard.
seen=$(awk '$1 == "frame" && !($4 in s) { s[$4] = 1; printf "%s ", $4 }' "$work/frames.txt")
last=$(awk '$1 == "frame" { n = $2 } END { print n + 0 }' "$work/frames.txt")
if [ "$seen" != "-1 0 1 4 2 5 " ] || [ "$code" != 0 ] || [ "$last" -ge "$frames" ]; then
  echo "memory: FAILED: the run did not play the road (scenes seen: $seen; status $code after frame $last)" >&2
  sed 's/^/memory: player: /' "$work/stderr.txt" >&2
  exit 1
fi
echo "memory: the road was played to its end in $last frames"
if [ "$window" = 1 ]; then
  # Silence is all zero bytes.
  if [ -s "$work/sound.raw" ] && [ "$(head -c 4000000 "$work/sound.raw" | tr -d '\0' | head -c 1 | wc -c)" = 1 ]; then
    echo "memory: the sound device played $(stat -c %s "$work/sound.raw") bytes, not silence"
  else
    echo "memory: FAILED: the sound device played only silence" >&2
    exit 1
  fi
fi
peak_mb=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
echo "memory: peak resident $peak kB ($peak_mb MB), goal $goal_mb MB"
if [ "$(awk -v k="$peak" -v g="$goal_mb" 'BEGIN { print (k > g * 1024) }')" = 1 ]; then
  echo "memory: FAILED: the peak passes the goal" >&2
  exit 1
fi
echo "memory: ok"
