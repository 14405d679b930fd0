#!/usr/bin/env bash
# Start-up benchmark: under Xvfb, times the launch of norvak until its login window is
# viewable, and the launch of a bare Qt window of the same size (349x323), alternating,
# RUNS times each; prints both medians and their ratio (target: norvak within 1.5 times).
#   bench/startup_bench.sh [RUNS]        (default 9)
# Needs Xvfb and xwininfo (x11-utils). NORVAK_BUILD_DIR selects the build (build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${NORVAK_BUILD_DIR:-build}
command -v xwininfo >/dev/null || { echo "xwininfo missing: apt-get install x11-utils" >&2; exit 1; }

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target norvak >/dev/null
mkdir -p "$build/bench"
cp bench/bare_window.cpp.in "$build/bench/bare_window.cpp"
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -fPIC "$build/bench/bare_window.cpp" -o "$build/bench/bare_window" \
    $(pkg-config --cflags --libs Qt6Widgets)

scratch=$(mktemp -d)
# A display of our own: Xvfb picks a free number and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"
export QT_QPA_PLATFORM=xcb NORVAK_PLATFORM=sim NORVAK_DEMO_DIR="$scratch" \
    NORVAK_SECRET_KEY_FILE="$scratch/secret.key"
# A lock and socket of its own: a client the developer runs does not count as this one.
export XDG_RUNTIME_DIR="$scratch"

# Milliseconds from launch until a viewable 349x323 top-level window exists.
time_launch() {
    local start end pid id
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$scratch/stderr" &
    pid=$!
    while :; do
        for id in $(xwininfo -root -tree 2>/dev/null | awk '/ 349x323\+/ {print $1}'); do
            if xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
                end=$(date +%s%N)
                kill "$pid" 2>/dev/null
                wait "$pid" 2>/dev/null || true
                echo $(((end - start) / 1000000))
                return
            fi
        done
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "launch of $1 ended early:" >&2
            cat "$scratch/stderr" >&2
            exit 1
        fi
    done
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: >"$scratch/norvak" && : >"$scratch/bare"
time_launch "$build/norvak" >/dev/null  # warm the file cache once
for _ in $(seq "$runs"); do
    time_launch "$build/norvak" >>"$scratch/norvak"
    time_launch "$build/bench/bare_window" >>"$scratch/bare"
done
client=$(median <"$scratch/norvak")
bare=$(median <"$scratch/bare")
echo "norvak login window: median ${client} ms over ${runs} runs ($(tr '\n' ' ' <"$scratch/norvak"))"
echo "bare Qt window:      median ${bare} ms over ${runs} runs ($(tr '\n' ' ' <"$scratch/bare"))"
awk -v c="$client" -v b="$bare" 'BEGIN {printf "ratio: %.2f (target at most 1.50)\n", c / b}'
