#!/usr/bin/env bash
# Runs a command on an X server of its own, as xvfb-run does, but lets Xvfb
# pick a free display itself (-displayfd): xvfb-run -a looks for a free
# number and then starts the server, so two tests started together could
# both take one, and the loser's test talked to the other's server.
#   own_display.sh [Xvfb argument ...] -- command [argument ...]
set -euo pipefail
server_args=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do server_args+=("$1"); shift; done
[ "${1:-}" = -- ] && shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavri-display.XXXXXX")
xvfb=
finish() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap finish EXIT

# One cookie, for the server and for the command's clients only.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$dir/server"
xauth -q -f "$dir/server" add :0 . "$cookie"
export XAUTHORITY="$dir/clients"
: >"$XAUTHORITY"

Xvfb -displayfd 3 -auth "$dir/server" -nolisten tcp "${server_args[@]}" 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do # some 60 s on a busy machine
    # The number is whole once its line ends.
    [ -s "$dir/display" ] && [ "$(tail -c 1 "$dir/display" | od -An -tx1 | tr -d ' ')" = 0a ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "own_display: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
display=":$(tr -d '[:space:]' <"$dir/display")"
if [ "$display" = : ]; then
    echo "own_display: Xvfb named no display within 60 s" >&2
    exit 1
fi
xauth -q add "$display" . "$cookie"
status=0
DISPLAY=$display "$@" || status=$?
exit "$status"
