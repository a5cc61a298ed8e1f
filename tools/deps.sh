#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing)
# needs, when they are missing; through sudo when not root. With --check it
# only names what is missing and fails, installing nothing.
set -euo pipefail
check=false
args=()
for a in "$@"; do
    if [ "$a" = --check ]; then check=true; else args+=("$a"); fi
done
set -- "${args[@]+"${args[@]}"}"

# fonts-wqy-microhei: the glyphs of names in Chinese, Japanese and Korean.
# libxcb1-dev: to ask the X11 window manager its name.
packages=(cmake make g++ pkg-config qt6-base-dev libpulse-dev libfluidsynth-dev libxcb1-dev
          timgm6mb-soundfont fonts-dejavu-core fonts-wqy-microhei)
if [ "${1:-}" = --tests ]; then
    # x11-utils: xprop and xwininfo, to read what a window manager offers on
    # a window and whether it is mapped. The window managers the small
    # windows are tried under: openbox, metacity and GNOME's mutter, which
    # runs on a session bus of its own (dbus-daemon).
    # pulseaudio, pulseaudio-utils (pactl, parecord): a sound server of the
    # tests' own, to unplug its output and to record what the game plays.
    # pipewire, wireplumber, pipewire-pulse: the sound server most desktops
    # run, started the same way, which the game reaches as PulseAudio.
    # acl (setfacl): the README's step that shares a table by ACL, run as
    # it stands.
    # qt6-base-private-dev: Qt's hook that lets the tests find a timer or
    # posted call a test left behind.
    packages+=(qt6-base-private-dev libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils openbox metacity mutter dbus-daemon
               pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse acl)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if $check; then
    echo "deps: missing: ${missing[*]} (tools/deps.sh installs them)" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "deps: these packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
