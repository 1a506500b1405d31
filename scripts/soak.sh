#!/usr/bin/env bash
# A long headless play of the demo with a random key script: held keys, taps, pauses, the menus'
# keys, the replay key. Samples the player's resident memory and its frame count every few seconds,
# prints the curve, and fails when the memory of a start grows from its middle to its end, when the
# frames stop (a hang), or when the player ends with an error. The keys may end the game from its
# title: the player is then started again, with the next key script, until the time is up.
#   scripts/soak.sh MINUTES              (the optimised player, build/release)
# SOAK_ASAN=1 plays the player of the test build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and fails on any sanitizer report but the system libraries' leaks that the program leaves alone
# itself, as every program of the sanitizer builds does (tests/support/lsan.supp).
# SOAK_FLAVOUR=vectors plays the optimised player of the optimised tests' build (the test command's).
# SOAK_SEED=N picks the first key script (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
minutes=${1:-}
if ! [[ "$minutes" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 MINUTES" >&2
  exit 2
fi
seed=${SOAK_SEED:-1}
interval=${SOAK_INTERVAL:-5}   # seconds between samples
stall=${SOAK_STALL:-30}        # seconds without a new frame that count as a hang
if [ "${SOAK_ASAN:-0}" = 1 ]; then
  flavour=test
else
  flavour=${SOAK_FLAVOUR:-release}
fi
bash scripts/build.sh "$flavour" >/dev/null
bin=$root/build/$flavour

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/demogame" "$work/game" >/dev/null

# The key script of a start: a line for each input poll (from 1) whose keys differ from the poll
# before, "<poll> <vk> ..." (no key: all released). Runs of 10 to 120 polls of one choice: nothing
# held, a direction held with or without a button, button taps every few polls, Enter taps (the
# menus, game over and continue), and rarely the replay key.
write_keys() {  # SEED POLLS FILE
  awk -v seed="$1" -v polls="$2" 'BEGIN {
    srand(seed)
    split("37 38 39 40", dir, " ")
    split("90 88 67 86 65 83 68 70", button, " ")
    p = 0
    while (p < polls) {
      len = 10 + int(rand() * 110); kind = rand()
      d = dir[1 + int(rand() * 4)]; b = button[1 + int(rand() * 8)]
      for (i = 0; i < len && p < polls; i++) {
        if (kind < 0.15) keys = ""
        else if (kind < 0.45) keys = d
        else if (kind < 0.70) keys = d " " b
        else if (kind < 0.88) keys = (i % 6 < 2) ? b : ""
        else if (kind < 0.995) keys = (i % 20 < 2) ? 13 : ""
        else keys = (i < 2) ? 112 : ""
        p++
        if (keys != last) print p, keys
        last = keys
      }
    }
  }' >"$3"
}

# Growth within one start: the lowest of its last three samples against the highest between its
# first minute and its middle, allowing 4 MB or 5 percent of noise. A scene's first visit may load
# for good (the first stage played after minutes in the menus); memory that leaks keeps growing
# from the middle to the end. Samples are "<seconds into the start> <rss_kb>". Prints the verdict
# ("grew", "flat" or "short"), then the curve.
judge_memory() {
  awk '
    { t[NR] = $1; r[NR] = $2; if ($2 > peak) peak = $2; if ($1 < 60 && $2 > first) first = $2 }
    END {
      middle = t[NR] / 2; if (middle < 120) middle = 120
      base = 0
      for (i = 1; i <= NR; i++) if (t[i] >= 60 && t[i] < middle && r[i] > base) base = r[i]
      low = -1
      for (i = (NR > 3 ? NR - 2 : 1); i <= NR; i++) if (low < 0 || r[i] < low) low = r[i]
      allow = base * 0.05; if (allow < 4096) allow = 4096
      verdict = base == 0 ? "short" : low > base + allow ? "grew" : "flat"
      printf "%s highest in the first minute %d, from then to the middle %d; lowest at the end %d; last %d; peak %d kB\n",
             verdict, first, base, low, r[NR], peak
    }'
}

cd "$work/game"
# The run lasts MINUTES of wall time: a player slower than 60 frames a second (a sanitizer build, a
# busy machine) is stopped then, before its last frame; one that stops drawing frames is hung. The
# keys may choose the title's end: a player that ends by itself, cleanly, before the time is started
# again in the same game folder with the next seed, and each start's memory is judged on its own.
start=$(date +%s)
length=$(( minutes * 60 ))
failure=""
starts=0
frames_total=0
peak=0
echo "soak: $minutes min, seed $seed, $flavour player; start seconds frame rss_kb"
while [ -z "$failure" ]; do
  now=$(date +%s)
  left=$(( start + length - now ))
  [ "$left" -gt 0 ] || break
  starts=$(( starts + 1 ))
  run_seed=$(( seed + starts - 1 ))
  frames=$(( left * 60 ))
  write_keys "$run_seed" $(( frames * 2 )) "$work/keys.txt"
  "$bin/player" --headless --frames="$frames" --print-frames --keys="$work/keys.txt" \
    >"$work/frames.txt" 2>"$work/stderr.txt" &
  pid=$!
  run_start=$now
  last_frame=-1
  last_change=$now
  samples=()
  stopped=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep "$interval"
    now=$(date +%s)
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] || break
    # The last whole line: the player may be writing the next one.
    frame=$(tail -n 2 "$work/frames.txt" 2>/dev/null | awk '/^frame [0-9]+ / {f = $2} END {print f + 0}')
    echo "soak: $starts $(( now - start )) $frame $rss"
    samples+=("$(( now - run_start )) $rss")
    if [ "$rss" -gt "$peak" ]; then peak=$rss; fi
    if [ "$frame" != "$last_frame" ]; then
      last_frame=$frame
      last_change=$now
    elif [ $(( now - last_change )) -ge "$stall" ]; then
      failure="no new frame for $stall s at frame $frame of start $starts (hang)"
      break
    fi
    if [ $(( now - start )) -ge "$length" ]; then
      stopped=1
      break
    fi
  done
  status=0
  if [ -n "$failure" ] || [ "$stopped" = 1 ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  else
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || failure="start $starts: the player ended with status $status"
  fi
  pid=""
  last=$(tail -n 2 "$work/frames.txt" 2>/dev/null | awk '/^frame [0-9]+ / {f = $2} END {print f + 0}')
  frames_total=$(( frames_total + last ))
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$work/stderr.txt"; then
    failure="${failure:+$failure; }a sanitizer report in start $starts"
    grep -m 20 -E "ERROR:|runtime error:|^    #" "$work/stderr.txt" >&2 || true
  fi
  # The frames of each scene the keys reached (the ones between scenes left out).
  scenes=$(awk 'BEGIN { split("title,world map,map menu,stage select,play,options", name, ",") }
    $4 >= 0 { n[$4]++ }
    END { for (s = 0; s < 6; s++) if (s in n) { printf "%s%s %d", sep, name[s + 1], n[s]; sep = ", " } }' "$work/frames.txt")
  echo "soak: start $starts: frames by scene: ${scenes:-none}"
  verdict=$(printf '%s\n' "${samples[@]}" | judge_memory)
  echo "soak: start $starts: $last frames in $(( $(date +%s) - run_start )) s; resident memory: ${verdict#* }"
  case "$verdict" in
    grew*) failure="${failure:+$failure; }start $starts: resident memory grew from its middle to its end" ;;
    short*) echo "soak: start $starts: too short to judge the memory" ;;
  esac
  if [ -n "$failure" ] || [ "$stopped" = 1 ] || [ "$last" -ge "$frames" ]; then break; fi
  echo "soak: start $starts: the game ended itself at frame $last (the title's end, or a box below); a new start"
  grep -m 3 '^box:' "$work/stderr.txt" || true
done
echo "soak: frames $frames_total in $(( $(date +%s) - start )) s over $starts start(s); resident memory peak $peak kB"
if [ -n "$failure" ]; then
  echo "soak: FAILED: $failure" >&2
  tail -n 20 "$work/stderr.txt" >&2 || true
  exit 1
fi
echo "soak: ok"
