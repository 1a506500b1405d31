# Sourced by the scripts that measure or play the optimised player in runs of their own.

# need_own_display fails, saying why, where no virtual display can be started.
need_own_display() {
  command -v Xvfb >/dev/null && return 0
  echo "$(basename "$0"): a window is played on a virtual display: install Xvfb (Debian package xvfb)" >&2
  return 2
}

# start_own_display FOLDER starts Xvfb there without a window manager, sets DISPLAY and own_display_pid
# (the caller stops it). The server does not reset when its last client leaves: each program that a
# script starts after another finds it ready, as a desktop's display is.
start_own_display() {
  need_own_display || return
  exec 3>"$1/display"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  own_display_pid=$!
  exec 3>&-
  for _ in $(seq 50); do [ -s "$1/display" ] && break; sleep 0.1; done
  if ! [ -s "$1/display" ]; then
    echo "$(basename "$0"): Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$1/display")"
}

# start_runs WINDOW makes the temporary folder $work, removed at the end with the display, and its
# runtime folder (where no Wayland display is found); with WINDOW 1 it starts a virtual display of
# its own for the runs.
start_runs() {
  work=$(mktemp -d)
  own_display_pid=""
  trap 'if [ -n "$own_display_pid" ]; then kill "$own_display_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
  export XDG_RUNTIME_DIR=$work/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  if [ "$1" = 1 ]; then start_own_display "$work"; fi
}
