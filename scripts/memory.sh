#!/usr/bin/env bash
# The resident memory of a whole-game run: the optimised player plays the demo from the title with a
# fixed key script (new game, the world map, the first stage to its clear, the result, the world map
# again, its menu and a save there, back to the title, its options page and the title again), while
# its resident size is sampled from /proc. Prints the curve ("seconds frame rss_kb"; the frame only
# in a headless run), the peak (VmHWM) and where the memory of the last sample lies (/proc/PID/smaps
# by mapping), and fails when the peak passes the goal or a headless run missed a scene of the road.
#   scripts/memory.sh                 headless: no window, no sound device (the frames are counted)
#   MEMORY_WINDOW=1 scripts/memory.sh in a window on a virtual display of its own (Xvfb) with SDL's
#                                     disk sound device, so that the synthesizer plays the music;
#                                     fails when the device played only silence
# MEMORY_GOAL_MB=N sets the goal (default 100), MEMORY_INTERVAL=S the seconds between samples.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
goal_mb=${MEMORY_GOAL_MB:-100}
interval=${MEMORY_INTERVAL:-0.5}
window=${MEMORY_WINDOW:-0}
if [ "$window" = 1 ] && ! command -v Xvfb >/dev/null; then
  echo "memory: MEMORY_WINDOW=1 plays on a virtual display: install Xvfb (Debian package xvfb)" >&2
  exit 2
fi
bash scripts/build.sh release >/dev/null
bin=$root/build/release

work=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ] && kill -0 "$xvfb" 2>/dev/null; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/demogame" "$work/game" >/dev/null

# The key script, by input poll (about one a frame): "<poll> <vk> ..." where the keys change.
# Z 90, X 88, left/up/right/down 37-40.
{
  # Title: new game, in the second slot.
  printf '%s\n' "50 90" 51 "80 40" 81 "100 90" 101
  # World map: three steps right onto the first entrance, "yes" in its box.
  printf '%s\n' "150 39" 151 "153 39" 154 "156 39" 157 "170 38" 171 "175 90" 176
  # The stage: right to the star; the result is confirmed.
  for ((p = 280; p <= 460; p++)); do echo "$p 39"; done
  printf '%s\n' 461 "495 90" 496
  # World map: its menu, the save entry, the first slot, "yes".
  printf '%s\n' "555 88" 556 "595 90" 596 "615 38" 616 "625 90" 626 "635 38" 636 "645 90" 646
  # Out of the slot list, down to "to the title", "yes".
  printf '%s\n' "680 88" 681 "700 40" 701 "710 40" 711 "720 40" 721 "735 90" 736 "760 38" 761 "770 90" 771
  # Title: down to the options, two rows down there, back to the title.
  printf '%s\n' "850 40" 851 "860 40" 861 "870 40" 871 "885 90" 886 "960 40" 961 "970 40" 971 "1000 88" 1001
} >"$work/keys.txt"
frames=1100
seconds=$(( frames / 60 + 8 ))  # the window's run is stopped by time: start-up and the frames

cd "$work/game"
if [ "$window" = 1 ]; then
  # A display of our own: Xvfb names the first free one.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "memory: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  # SDL's disk sound device plays in real time into a file, which tells whether the music sounded.
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$bin/player" --keys="$work/keys.txt" \
    >"$work/frames.txt" 2>"$work/stderr.txt" &
  pid=$!
  mode="window, sound into a file"
else
  "$bin/player" --headless --frames="$frames" --print-frames --keys="$work/keys.txt" \
    >"$work/frames.txt" 2>"$work/stderr.txt" &
  pid=$!
  mode="headless"
  seconds=$(( seconds * 4 ))  # a guard only: the run ends at its last frame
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
wait "$pid" 2>/dev/null || true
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
if [ "$window" != 1 ]; then
  # The scenes the frames showed, in order of first sight: title, world map, play, map menu, options.
  seen=$(awk '$1 == "frame" && !($4 in s) { s[$4] = 1; printf "%s ", $4 }' "$work/frames.txt")
  if [ "$seen" != "-1 0 1 4 2 5 " ]; then
    echo "memory: FAILED: the run did not play the road (scenes seen: $seen)" >&2
    exit 1
  fi
else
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
