#!/usr/bin/env bash
# What the game costs the machine while it stands still and per step of play,
# beside an earlier build of it: CPU ticks (1/100 s) and wake-ups (context
# switches, all threads) of the game's process, each on an X server of its
# own. Runs alternate between the two builds, so both meet the same load.
#   tools/idle_bench.sh [BASE]   BASE: the commit to compare with (f6840bd)
#   TAVRI_IDLE_SECONDS  length of an idle measurement (20)
#   TAVRI_IDLE_PAIRS    idle runs of each build (3)
#   TAVRI_IDLE_SIZES    screens for the idle runs ("1024x768 2560x1440")
#   TAVRI_STEP_PAIRS    runs of each build playing under mutter (5; 0: none)
#   TAVRI_STEP_SIZE     screen for those (2560x1440)
#   TAVRI_IDLE_DIR      build folder (build-idle)
#   TAVRI_BASE_GAME     an already built program to compare with instead of BASE
#   TAVRI_JOBS          parallel build jobs (all processors)
# Idle: on the welcome window with the first name field focused (its caret
# blinks), then on the score sheet. Play, under GNOME's mutter: one throw
# (the click and the 5 s after it), then 30 clicks: ten turns of a throw, a
# held die and an entry. It prints figures; it judges nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-f6840bd}
seconds=${TAVRI_IDLE_SECONDS:-20}
pairs=${TAVRI_IDLE_PAIRS:-3}
sizes=${TAVRI_IDLE_SIZES:-1024x768 2560x1440}
stepPairs=${TAVRI_STEP_PAIRS:-5}
stepSize=${TAVRI_STEP_SIZE:-2560x1440}
work=${TAVRI_IDLE_DIR:-$root/build-idle}
jobs=${TAVRI_JOBS:-$(nproc)}

# Installs nothing: says what is missing.
"$root/tools/deps.sh" --check || exit 1
for tool in Xvfb xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "idle_bench: $tool is missing" >&2; exit 1; }
done
for tool in mutter dbus-run-session; do
    if ((stepPairs > 0)) && ! command -v "$tool" >/dev/null; then
        echo "idle_bench: $tool is missing: no play figures" >&2
        stepPairs=0
    fi
done

mkdir -p "$work"
cmake -S "$root" -B "$work/now" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/now" --target tavri -j "$jobs" >/dev/null
now=$work/now/tavri
if [[ -n ${TAVRI_BASE_GAME:-} ]]; then
    before=$TAVRI_BASE_GAME
    base=$before
else
    commit=$(git -C "$root" rev-parse --verify "$base^{commit}")
    if [[ ! -x $work/base-$commit/tavri ]]; then
        src=$(mktemp -d)
        git -C "$root" worktree add --detach "$src/src" "$commit" >/dev/null 2>&1
        cmake -S "$src/src" -B "$work/base-$commit" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
        cmake --build "$work/base-$commit" --target tavri -j "$jobs" >/dev/null
        git -C "$root" worktree remove --force "$src/src"
        rm -rf "$src"
    fi
    before=$work/base-$commit/tavri
fi

tmp=$(mktemp -d)
started=()
stopAll() {
    local g
    for g in "${started[@]}"; do
        kill -TERM -- "-$g" 2>/dev/null || true
    done
    for g in "${started[@]}"; do
        for _ in $(seq 50); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$g" 2>/dev/null || true
    done
    started=()
}
trap 'stopAll; rm -rf "$tmp"' EXIT

# Starts an X server of the given size; sets `display`.
startX() {
    rm -f "$tmp/display"
    setsid Xvfb -displayfd 5 -screen 0 "$1x24" -nolisten tcp 5>"$tmp/display" 2>/dev/null &
    started+=($!)
    for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
    display=:$(head -n1 "$tmp/display")
}

startMutter() {
    DISPLAY=$display setsid dbus-run-session -- mutter --x11 --replace --sm-disable >/dev/null 2>&1 &
    started+=($!)
    for _ in $(seq 150); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '# 0x' && break
        sleep 0.1
    done
    sleep 1 # it names itself before it has taken over the display
}

# Starts the game; sets `game` to its process id once its window shows.
startGame() {
    rm -rf "${tmp:?}/home"
    mkdir -p "$tmp/home/.config"
    DISPLAY=$display HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config QT_QPA_PLATFORM=xcb \
        setsid "$1" >/dev/null 2>&1 &
    game=$!
    started+=("$game")
    DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$game" >/dev/null
    sleep 2
}

# Clicks at a point of the game's 1024 x 768 window, as it is scaled to the
# screen (aspect kept, centred).
click() {
    local at
    at=$(awk -v w="$width" -v h="$height" -v x="$1" -v y="$2" 'BEGIN {
        s = w / 1024 < h / 768 ? w / 1024 : h / 768
        printf "%d %d", (w - 1024 * s) / 2 + x * s, (h - 768 * s) / 2 + y * s }')
    # shellcheck disable=SC2086 # x and y
    DISPLAY=$display xdotool mousemove $at click 1
}

ticks() { awk '{ print $14 + $15 }' "/proc/$game/stat"; }
# Each thread's context switches, "thread count" a line.
switches() {
    local status
    for status in /proc/"$game"/task/*/status; do
        awk -v t="${status%/status}" '/ctxt_switches/ { n += $2 } END { print t, n }' "$status" 2>/dev/null || true
    done
}
mark() { t0=$(ticks); switches >"$tmp/mark"; }
# Appends "ticks wake-ups" since the mark to the named figure's file. A
# thread that ended in between (Qt's pooled threads do after a while idle)
# takes its count with it: the wake-ups are the living threads'.
record() {
    local w
    w=$(switches | awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' "$tmp/mark" -)
    echo "$(($(ticks) - t0)) $w" >>"$tmp/$1"
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

idleRun() { # build size label
    startX "$2"
    startGame "$1"
    click 80 332  # 1 Player
    sleep 0.5
    click 302 332 # its name field
    sleep 3       # what the clicks drew has gone out
    mark
    sleep "$seconds"
    record "name-$2-$3"
    click 944 638 # Start
    sleep 3
    mark
    sleep "$seconds"
    record "sheet-$2-$3"
    stopAll
}

stepRun() { # build label
    startX "$stepSize"
    startMutter
    startGame "$1"
    click 80 332
    sleep 0.5
    click 944 638
    sleep 3
    mark
    click 124 707 # the status line: throw
    sleep 5
    record "throw-$2"
    click 515 57 # 1's
    sleep 1.5
    mark
    local tops=(91 125 159 193 227 366 400 434 468 502)
    for turn in $(seq 0 9); do
        click 124 707
        sleep 1.2
        click $((335 + 92 * (turn % 5))) 711 # a die
        sleep 0.4
        click 515 "${tops[$turn]}" # the next row
        sleep 1.2
    done
    sleep 2
    record "steps-$2"
    stopAll
}

echo "idle_bench: now $(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD || echo '+changes') against $base"
echo "load at start: $(load)"
for size in $sizes; do
    width=${size%x*} height=${size#*x}
    for i in $(seq "$pairs"); do
        if ((i % 2)); then order="now before"; else order="before now"; fi
        for which in $order; do
            if [[ $which == now ]]; then idleRun "$now" "$size" now; else idleRun "$before" "$size" before; fi
        done
        echo "  idle pair $i at $size done, load $(load)"
    done
done
width=${stepSize%x*} height=${stepSize#*x}
for i in $(seq "$stepPairs"); do
    if ((i % 2)); then order="now before"; else order="before now"; fi
    for which in $order; do
        if [[ $which == now ]]; then stepRun "$now" now; else stepRun "$before" before; fi
    done
    echo "  play pair $i done, load $(load)"
done
echo "load at end: $(load)"

# One line a figure: each run's ticks, and the medians' ratio.
summary() { # figure title
    [[ -f $tmp/$1-now && -f $tmp/$1-before ]] || return 0
    awk -v title="$2" '
        function median(a, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        FNR == 1 { f++ }
        { t[f, FNR] = $1; w[f, FNR] = $2; n[f] = FNR; list[f] = list[f] (FNR > 1 ? " " : "") $1 }
        END {
            for (k = 1; k <= 2; k++) {
                delete a; delete b
                for (i = 1; i <= n[k]; i++) { a[i] = t[k, i]; b[i] = w[k, i] }
                mt[k] = median(a, n[k]); mw[k] = median(b, n[k])
            }
            printf "%-34s now %5.1f ticks %7.0f wake-ups (%s)  before %5.1f ticks %7.0f wake-ups (%s)  ratio %.2f / %.2f\n",
                title, mt[1], mw[1], list[1], mt[2], mw[2], list[2],
                mt[2] ? mt[1] / mt[2] : 0, mw[2] ? mw[1] / mw[2] : 0
        }' "$tmp/$1-now" "$tmp/$1-before"
}
echo "medians (ratio: now / before, ticks / wake-ups)"
for size in $sizes; do
    summary "name-$size" "name field focused, ${seconds} s, $size"
    summary "sheet-$size" "score sheet, ${seconds} s, $size"
done
summary throw "one throw + 5 s, mutter, $stepSize"
summary steps "30 clicks, mutter, $stepSize"
