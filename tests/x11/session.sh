# Sourced by the tests in this folder: a display of our own (Xvfb) with a window
# manager (openbox), and the configurator started in a fresh folder on a copy of a
# project that it opens at start-up.
#
#   start_session IOMCONF PROJECT.qvl   sets: work, app (its pid), main (its window),
#                                       w h (the window's size)
#   point_at X Y                        moves the pointer to X, Y of the main window
# Exits 77 (skipped) when Xvfb, openbox or xdotool is not installed.
set -euo pipefail
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

start_session() {
  local iomconf project
  iomconf=$(realpath "$1")
  project=$(realpath "$2")
  # Xvfb picks a free display number and writes it to the descriptor.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5

  # The settings in the configurator's folder open the project at start-up.
  cp "$project" "$work/p.qvl"
  printf '[canshu]\r\nstr_auto_file=true\r\n[file]\r\nname=%s\r\n' "$work/p.qvl" >"$work/qv_pV2.ini"
  (cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf") >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  main=$(timeout 20 xdotool search --sync --onlyvisible --name 'p\.qvl$' | head -n1) || fail "no main window"
  xdotool windowactivate --sync "$main"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  w=$WIDTH h=$HEIGHT
}

# Window coordinates: the window manager's frame is not counted in.
point_at() { xdotool mousemove --window "$main" "$1" "$2"; }

# The number of entries in a project file.
entries_in() { sed -n 's/^num=\([0-9]*\).*/\1/p' "$1" | head -n1; }

# Saves the project (Ctrl+S) and waits until the file has changed.
save_project() {
  local before
  before=$(md5sum <"$work/p.qvl")
  xdotool windowactivate --sync "$main"
  xdotool key ctrl+s
  for _ in $(seq 50); do [[ $(md5sum <"$work/p.qvl") != "$before" ]] && return 0; sleep 0.1; done
  fail "Ctrl+S did not save the project"
}
