#!/usr/bin/env bash
# What linking a library costs each launch: a program that links what norvak links first
# (Qt Widgets, Gui, DBus, Core, xcb) and ends at once, run RUNS times with the library
# preloaded and RUNS times without, alternating; prints the median difference of wall time
# and the mean difference of CPU time (user + system) per library.
#   bench/library_cost_bench.sh [RUNS] [LIBRARY...]   (default 200 runs; curl, Qt Network,
#                                                     libcrypto, OpenCC, SQLite, libnl)
# A library over 10 ms is loaded when first needed (the HTTP module holds libcurl).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
shift || true
libraries=("$@")
[ ${#libraries[@]} -gt 0 ] || libraries=(libcurl.so.4 libQt6Network.so.6 libcrypto.so.3
    libopencc.so.1.1 libsqlite3.so.0 libnl-route-3.so.200)
build=${NORVAK_BUILD_DIR:-build}
mkdir -p "$build/bench"
echo 'int main() { return 0; }' >"$build/bench/empty_program.cpp"
# shellcheck disable=SC2046
c++ -O2 "$build/bench/empty_program.cpp" -o "$build/bench/empty_program" -Wl,--no-as-needed \
    $(pkg-config --libs Qt6Widgets Qt6DBus xcb xcb-keysyms)

python3 - "$build/bench/empty_program" "$runs" "${libraries[@]}" <<'PY'
import os, statistics, subprocess, sys, time

program, runs, libraries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def launch(preload):
    env = dict(os.environ)
    if preload:
        env["LD_PRELOAD"] = preload
    before, start = os.times(), time.perf_counter()
    subprocess.run([program], env=env, check=True)
    wall, after = time.perf_counter() - start, os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall * 1000, cpu * 1000

print(f"{'library':28s} {'wall (median)':>14s} {'CPU (mean)':>11s}")
for library in libraries:
    wall, cpu = [], []
    for i in range(runs):
        # Alternate which goes first, so a trend in the machine's load favours neither.
        if i % 2:
            with_it, without = launch(library), launch(None)
        else:
            without, with_it = launch(None), launch(library)
        wall.append(with_it[0] - without[0])
        cpu.append(with_it[1] - without[1])
    print(f"{library:28s} {statistics.median(wall):11.1f} ms {statistics.mean(cpu):8.1f} ms")
PY
