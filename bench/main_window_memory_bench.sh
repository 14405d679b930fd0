#!/usr/bin/env bash
# Memory benchmark of the client under Xvfb, resident memory (VmRSS, and its peak VmHWM):
# 1. the login window once shown, against a bare Qt window of the same size, launched one
#    after the other RUNS times; prints each pair's ratio (target: the login under 40 MB);
# 2. the main window: starts the stand-in backend with a 20,000-line list, logs the client
#    in through its login window (xdotool), waits until the main window is shown and its
#    one-time initialisation has run. Two shapes of the same 20,000 lines: 200 areas of
#    100 lines, and one area of 20,000 lines (the whole list in the tree; target: peak
#    under 70 MB).
#   bench/main_window_memory_bench.sh [RUNS]     (default 3)
# Needs Xvfb, xwininfo (x11-utils) and xdotool; the backend's ports 8006, 8005, 8000 and
# 8099 must be free. NORVAK_BUILD_DIR selects the build (build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NORVAK_BUILD_DIR:-build}
runs=${1:-3}
for tool in xwininfo xdotool Xvfb python3; do
    command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target norvak norvak-devbackend >/dev/null
mkdir -p "$build/bench"
cp bench/bare_window.cpp.in "$build/bench/bare_window.cpp"
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -fPIC "$build/bench/bare_window.cpp" -o "$build/bench/bare_window" \
    $(pkg-config --cflags --libs Qt6Widgets)

scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"
export QT_QPA_PLATFORM=xcb NORVAK_PLATFORM=sim
# A lock and socket of its own: a client the developer runs does not count as this one.
export XDG_RUNTIME_DIR="$scratch"

# The first viewable top-level window whose size matches the pattern (WxH), or nothing.
window_of_size() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v s=" $1\\+" '$0 ~ s {print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; then
            echo "$id"
            return
        fi
    done
}

wait_for_window() {
    local id
    for _ in $(seq 300); do
        id=$(window_of_size "$1")
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no $1 window appeared" >&2
    exit 1
}

megabytes() { awk -v f="$1" '$1 == f":" {printf "%.1f", $2 / 1024}' "/proc/$2/status"; }

# Resident memory of a 349x323 window (the login, or the bare one) one second after it
# was shown.
window_memory() {
    rm -rf "$scratch/demo" && mkdir -p "$scratch/demo"
    NORVAK_DEMO_DIR="$scratch/demo" NORVAK_SECRET_KEY_FILE="$scratch/demo/secret.key" \
        "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_for_window 349x323 >/dev/null
    sleep 1
    megabytes VmRSS "$pid"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

login_against_bare() {
    local client bare
    : >"$scratch/ratios"
    for run in $(seq "$runs"); do
        client=$(window_memory "$build/norvak")
        bare=$(window_memory "$build/bench/bare_window")
        awk -v c="$client" -v b="$bare" 'BEGIN {printf "%.3f\n", c / b}' >>"$scratch/ratios"
        printf 'run %d: login window resident %5.1f MB   bare Qt window %5.1f MB   ratio %s\n' \
            "$run" "$client" "$bare" "$(tail -1 "$scratch/ratios")"
    done
    echo "median ratio: $(sort -g "$scratch/ratios" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')"
}

measure() {
    local shape=$1 areas=$2 per_area=$3
    python3 - "$areas" "$per_area" >"$scratch/lines.json" <<'PY'
import json, sys
areas, per_area = int(sys.argv[1]), int(sys.argv[2])
data = {"accounts": [{"user": "demo", "password": "demo123", "info": "benchmark"}],
        "areas": [{"name": f"区域{a:03d}",
                   "lines": [{"name": f"线路{a:03d}-{i:05d}",
                              "address": f"127.{a % 250}.{i // 250 % 250}.{i % 250 + 1}",
                              "onlinerate": "95%"} for i in range(per_area)]}
                  for a in range(areas)]}
json.dump(data, sys.stdout, ensure_ascii=False)
PY
    "$build/norvak-devbackend" --data "$scratch/lines.json" >/dev/null 2>&1 &
    local backend=$!
    pids+=("$backend")
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/8006) 2>/dev/null && break
        sleep 0.1
    done
    rm -rf "$scratch/demo" && mkdir -p "$scratch/demo"
    NORVAK_DEMO_DIR="$scratch/demo" NORVAK_SECRET_KEY_FILE="$scratch/demo/secret.key" \
        "$build/norvak" >/dev/null 2>&1 &
    local client=$!
    pids+=("$client")

    local login
    login=$(wait_for_window 349x323)
    # The user and password fields: group box at 11,96, fields at 77,18 and 77,49 in it.
    xdotool windowfocus --sync "$login"
    xdotool mousemove --window "$login" 140 124 click 1 key ctrl+a type --delay 20 demo
    xdotool mousemove --window "$login" 140 155 click 1 key ctrl+a type --delay 20 demo123
    xdotool key Return
    wait_for_window '791x[0-9]+' >/dev/null
    sleep 3  # the one-time initialisation runs one second after the first showing
    local rss hwm
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$client/status")
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$client/status")
    printf '%-34s resident %6.1f MB   peak %6.1f MB\n' "$shape" \
        "$(echo "$rss / 1024" | bc -l)" "$(echo "$hwm / 1024" | bc -l)"
    kill "$client" "$backend" 2>/dev/null || true
    wait "$client" "$backend" 2>/dev/null || true
}

login_against_bare
for run in $(seq "$runs"); do
    measure "run $run: 200 areas x 100 lines" 200 100
    measure "run $run: 1 area x 20,000 lines" 1 20000
done
