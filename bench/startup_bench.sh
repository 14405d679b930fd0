#!/usr/bin/env bash
# Start-up benchmark: under Xvfb, the launch of norvak until its login window is viewable
# against the launch of a bare Qt window of the same size (349x323) that shows one Chinese
# label (so it pays the font set-up that any window with Chinese text pays once).
#   bench/startup_bench.sh [PAIRS]   PAIRS alternating launches of each (default 15)
# Prints the ratio of each pair (norvak / reference, launched one after the other, which
# goes first alternating), then the median ratio and both medians. Target: the median
# ratio at most 1.5.
# Needs Xvfb and xwininfo (x11-utils). NORVAK_BUILD_DIR selects the build (build);
# NORVAK_CLIENT another client binary; NORVAK_REFERENCE another reference program instead
# of the bare window (a build of an older commit, to compare two builds side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-15}
build=${NORVAK_BUILD_DIR:-build}
command -v xwininfo >/dev/null || { echo "xwininfo missing: apt-get install x11-utils" >&2; exit 1; }

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target norvak >/dev/null
norvak=${NORVAK_CLIENT:-$build/norvak}
mkdir -p "$build/bench"
cp bench/bare_window.cpp.in "$build/bench/bare_window.cpp"
# shellcheck disable=SC2046
c++ -O2 -std=c++20 -fPIC "$build/bench/bare_window.cpp" -o "$build/bench/bare_window" \
    $(pkg-config --cflags --libs Qt6Widgets)
if [ -n "${NORVAK_REFERENCE:-}" ]; then
    reference=("$NORVAK_REFERENCE")
else
    reference=("$build/bench/bare_window" --label)
fi

scratch=$(mktemp -d)
# A display of our own: Xvfb picks a free number and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$scratch/display")"
export QT_QPA_PLATFORM=xcb NORVAK_PLATFORM=sim NORVAK_DEMO_DIR="$scratch" \
    NORVAK_SECRET_KEY_FILE="$scratch/secret.key"
# A lock and socket of its own: a client the developer runs does not count as this one.
export XDG_RUNTIME_DIR="$scratch"

viewable() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk '/ 349x323\+/ {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && return 0
    done
    return 1
}

# Waits until the 349x323 window of process $1 is viewable; fails when the process ends.
wait_viewable() {
    while ! viewable; do
        if ! kill -0 "$1" 2>/dev/null; then
            echo "the launch ended early:" >&2
            cat "$scratch/stderr" >&2
            exit 1
        fi
    done
}

# Milliseconds from launch until the window is viewable.
time_launch() {
    local start end pid
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$scratch/stderr" &
    pid=$!
    wait_viewable "$pid"
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    echo $(((end - start) / 1000000))
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

: >"$scratch/norvak" && : >"$scratch/reference" && : >"$scratch/ratios"
time_launch "$norvak" >/dev/null  # warm the file cache once
time_launch "${reference[@]}" >/dev/null
for pair in $(seq "$pairs"); do
    # Alternate which goes first, so a trend in the machine's load favours neither.
    if [ $((pair % 2)) -eq 1 ]; then
        c=$(time_launch "$norvak")
        b=$(time_launch "${reference[@]}")
    else
        b=$(time_launch "${reference[@]}")
        c=$(time_launch "$norvak")
    fi
    echo "$c" >>"$scratch/norvak"
    echo "$b" >>"$scratch/reference"
    awk -v c="$c" -v b="$b" 'BEGIN {printf "%.3f\n", c / b}' | tee -a "$scratch/ratios" |
        xargs printf "pair %2d: norvak %4d ms  reference %4d ms  ratio %s\n" "$pair" "$c" "$b"
done
echo "norvak login window: median $(median <"$scratch/norvak") ms over ${pairs} launches"
echo "reference:           median $(median <"$scratch/reference") ms over ${pairs} launches (${reference[*]})"
echo "median ratio of the pairs: $(median <"$scratch/ratios") (target at most 1.50)"
