#!/usr/bin/env bash
# Start-up of the tray application against a bare Qt tray program built in the same tree:
#
#   benchmarks/tray-startup.sh [--runs N] [--settle-ms MS] [--build DIR] [--out DIR] [-- CMD [ARG...]]
#
# Both programs start N times (default 5) after one warm-up each, in turn (app, hello-world, app,
# ...), on a private Xvfb display (xcb) and a private session bus with an unlocked throwaway
# gnome-keyring, in a throwaway HOME: the application starts signed out. Each start is measured by
# tray_startup_probe:
#   start  time from spawning the program to the moment the status-notifier watcher on the bus
#          (tray_startup_watcher, which says a tray host is present, so that Qt's own tray icon
#          registers over the same protocol) received its RegisterStatusNotifierItem call;
#   rss    VmRSS once idle: MS milliseconds (default 3000) after the registration (pss: the
#          proportional share of it), with the CPU time it used in the last second of that wait
#          (idle_cpu) as the check that it was idle;
#   items  how many items the program registered with the watcher until then.
# Then the probe sends SIGTERM to the program's process group and waits for the program to end
# before the next start.
#
# The signed-out application opens the browser sign-in by itself: a stub `xdg-open` (also $BROWSER)
# early in PATH takes the address instead of a browser and only counts the calls.
#
# Prints the median, minimum and maximum of each figure, the ratios application / hello-world
# (median of the pairwise ratios, and ratio of the medians) and whether the goals hold:
# start <= 2x and RSS <= 1.2x the hello-world. --out DIR keeps the raw figures and logs.
#
# CMD, when given, runs afterwards in the same environment, with
#   TRAY_STARTUP_APP, TRAY_STARTUP_HELLO  one start of each, timed to the registration (no settling;
#                                         an outside timer sees start-up plus the exit on SIGTERM)
#   TRAY_STARTUP_PROBE                    the probe with the watcher's notes, to compose other runs
#                                         (--descendants lets a wrapper such as perf or strace run
#                                         the program: see benchmarks/tray-startup/StartupProbe.cpp)
#   TRAY_STARTUP_APP_BIN, TRAY_STARTUP_HELLO_BIN
# and the figures that TRAY_STARTUP_APP and TRAY_STARTUP_HELLO record are summarised the same way.
# For example, whole-process figures of one start each:
#   benchmarks/tray-startup.sh -- sh -c '/usr/bin/time -v $TRAY_STARTUP_APP; /usr/bin/time -v $TRAY_STARTUP_HELLO'
#
# Use a Release build: a missing DIR (default build-release) is configured as one, and the four
# programs are built before the runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

die() {
  echo "tray-startup: $*" >&2
  exit 1
}

# --- figures -------------------------------------------------------------------------------------

# field FILE NAME: the values of NAME=value in FILE's lines, one a line.
field() {
  sed -n "s/.*\\b$2=\\([^ ]*\\).*/\\1/p" "$1"
}

# stats: "median min max" of the numbers on stdin.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f %.2f %.2f\n", m, v[1], v[NR] }'
}

# ratios A B: A[i] / B[i] for the i-th lines of the two files of numbers.
ratios() {
  paste -d' ' "$1" "$2" | awk '$1 != "" && $2 > 0 { printf "%.4f\n", $1 / $2 }'
}

# summarise TITLE APP-REPORT HELLO-REPORT
summarise() {
  local title=$1 app=$2 hello=$3 dir
  dir=$(mktemp -d)
  printf '\n%s (%s app runs, %s hello-world runs)\n' "$title" "$(wc -l <"$app")" "$(wc -l <"$hello")"
  printf '%-28s %10s %10s %10s\n' "" median min max
  local name label file values
  for name in start_ms rss_kib pss_kib idle_cpu_ms items; do
    for label in app hello; do
      file=$app
      [[ $label == hello ]] && file=$hello
      field "$file" "$name" >"$dir/$label.$name"
      values=$(stats <"$dir/$label.$name")
      [[ $(head -c1 "$dir/$label.$name") == - ]] && continue
      # shellcheck disable=SC2086
      printf '%-28s %10s %10s %10s\n' "$label $name" $values
    done
  done
  local goal verdict ratio_of_medians a_median b_median
  for name in start_ms rss_kib; do
    [[ $(head -c1 "$dir/app.$name") == - ]] && continue
    goal=2.0
    [[ $name == rss_kib ]] && goal=1.2
    read -r a_median _ _ < <(stats <"$dir/app.$name")
    read -r b_median _ _ < <(stats <"$dir/hello.$name")
    ratio_of_medians=$(awk -v a="$a_median" -v b="$b_median" 'BEGIN { printf "%.2f", a / b }')
    # shellcheck disable=SC2046
    set -- $(ratios "$dir/app.$name" "$dir/hello.$name" | stats)
    verdict=$(awk -v r="$1" -v g="$goal" 'BEGIN { print (r <= g) ? "met" : "MISSED" }')
    printf '%-28s %10s %10s %10s   ratio of medians %s; goal <= %s: %s\n' "app/hello ${name%_*}" "$1" "$2" "$3" \
      "$ratio_of_medians" "$goal" "$verdict"
  done
  rm -rf "$dir"
}

# --- inside the private display, bus and keyring -------------------------------------------------

run_benchmark() {
  local build=$TRAY_STARTUP_BUILD runs=$TRAY_STARTUP_RUNS settle=$TRAY_STARTUP_SETTLE_MS
  local app=$build/src/app/tallyfern hello=$build/benchmarks/tray_hello_world
  local probe=$build/benchmarks/tray_startup_probe watcher_bin=$build/benchmarks/tray_startup_watcher
  export DISPLAY=$TRAY_STARTUP_DISPLAY QT_QPA_PLATFORM=xcb
  # No desktop of the host decides the platform theme or the display server of either program.
  unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION QT_QPA_PLATFORMTHEME

  local work=$HOME/tray-startup
  mkdir -p "$work/bin"
  cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
# Stands in for the browser: notes that it was asked, never the address.
echo opened >>"$work/browser-opened"
EOF
  chmod +x "$work/bin/xdg-open"
  : >"$work/browser-opened"
  export PATH="$work/bin:$PATH" BROWSER="$work/bin/xdg-open"

  local notes=$work/registrations
  mkfifo "$notes"
  "$watcher_bin" "$notes" >"$work/watcher.log" 2>&1 &
  local watcher=$!
  # shellcheck disable=SC2064
  trap "kill $watcher 2>/dev/null || true; wait $watcher 2>/dev/null || true" EXIT
  local _
  for _ in $(seq 200); do
    grep -q '^ready$' "$work/watcher.log" && break
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.05
  done
  grep -q '^ready$' "$work/watcher.log" || {
    cat "$work/watcher.log" >&2
    die "the watcher did not start"
  }

  # start LABEL REPORT SETTLE-MS PROGRAM: one probed start; the program's output goes to a log.
  start() {
    "$probe" --notes "$notes" --settle-ms "$3" --report "$2" -- "$4" >>"$work/$1.log" 2>&1 || {
      tail -n 20 "$work/$1.log" >&2
      die "a start of $4 failed (log above)"
    }
  }
  echo "warm-up: one start of each"
  start app "$work/warmup.txt" "$settle" "$app"
  start hello "$work/warmup.txt" "$settle" "$hello"
  local run
  for run in $(seq "$runs"); do
    echo "run $run of $runs"
    start app "$work/app.txt" "$settle" "$app"
    start hello "$work/hello.txt" "$settle" "$hello"
  done
  summarise "Tray start-up, settled ${settle} ms for the RSS" "$work/app.txt" "$work/hello.txt"
  echo "The application asked the stub browser to open the sign-in $(wc -l <"$work/browser-opened") times in" \
    "$((runs + 1)) starts."

  if [[ $# -gt 0 ]]; then
    export TRAY_STARTUP_PROBE="$probe --notes $notes"
    export TRAY_STARTUP_APP_BIN=$app TRAY_STARTUP_HELLO_BIN=$hello
    export TRAY_STARTUP_APP="$TRAY_STARTUP_PROBE --report $work/command-app.txt -- $app"
    export TRAY_STARTUP_HELLO="$TRAY_STARTUP_PROBE --report $work/command-hello.txt -- $hello"
    echo
    echo "running: $*"
    "$@"
    if [[ -s $work/command-app.txt && -s $work/command-hello.txt ]]; then
      summarise "Starts made by the command (probe's own figures)" "$work/command-app.txt" \
        "$work/command-hello.txt"
    fi
  fi
  if [[ -n $TRAY_STARTUP_OUT ]]; then
    mkdir -p "$TRAY_STARTUP_OUT"
    cp "$work"/*.txt "$work"/*.log "$TRAY_STARTUP_OUT"/
  fi
}

case ${1:-} in
--in-display)
  # xvfb-run gave us DISPLAY; the keyring wrapper clears it for its daemon, so it travels aside.
  shift
  export TRAY_STARTUP_DISPLAY=$DISPLAY
  exec "$root/tests/support/with-keyring" "$0" --in-session "$@"
  ;;
--in-session)
  shift
  run_benchmark "$@"
  exit
  ;;
esac

runs=5 settle=3000 build=$root/build-release out=
while [[ $# -gt 0 ]]; do
  case $1 in
  --runs) runs=$2; shift 2 ;;
  --settle-ms) settle=$2; shift 2 ;;
  --build) build=$2; shift 2 ;;
  --out) out=$(realpath -m "$2"); shift 2 ;;
  --) shift; break ;;
  *) die "unknown argument $1 (usage: benchmarks/tray-startup.sh [--runs N] [--settle-ms MS] [--build DIR] [--out DIR] [-- CMD...])" ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs wants a positive number"
[[ $settle =~ ^[1-9][0-9]*$ ]] || die "--settle-ms wants a positive number of milliseconds"
for tool in xvfb-run xauth dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps installs it)"
done

build=$(realpath -m "$build")
if [[ ! -e $build/build.ninja ]]; then
  echo "configuring a Release build in $build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALLYFERN_BUILD_BENCHMARKS=ON >/dev/null
fi
grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Release$' "$build/CMakeCache.txt" ||
  echo "tray-startup: warning: $build is not a Release build; its figures say little" >&2
echo "building the application, the hello-world, the watcher and the probe in $build"
cmake --build "$build" --target tallyfern tray_hello_world tray_startup_watcher tray_startup_probe >/dev/null ||
  die "the build failed"

export TRAY_STARTUP_BUILD=$build TRAY_STARTUP_RUNS=$runs TRAY_STARTUP_SETTLE_MS=$settle TRAY_STARTUP_OUT=$out
# A display number of our own to start the search from, as tests/support/with-display does.
xvfb-run --server-num=$((100 + $$ % 30000)) --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
  "$0" --in-display "$@"
