#!/usr/bin/env bash
# Remakes the pictures and sounds of the resource file (resources/pictures,
# resources/sounds). Needs imagemagick, espeak-ng, sox and fonts-dejavu-core.
# The output is committed; run this only to change an asset.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pics="$root/resources/pictures"
snds="$root/resources/sounds"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$pics" "$snds"

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for tool in convert espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "make_assets: $tool is missing" >&2; exit 1; }
done
[ -f "$font" ] || { echo "make_assets: $font is missing (fonts-dejavu-core)" >&2; exit 1; }

# png OUT CONVERT-ARGUMENT...: a PNG without time stamps, so remaking an
# unchanged picture changes no bytes.
png() {
    local out=$1
    shift
    convert "$@" -strip -define png:exclude-chunks=date,time "$out"
}

# ---- Dice: 80 x 75 wells, a 70 x 70 die in the middle ----
# Pip centres on a 3 x 3 grid (column l/c/r, row t/m/b).
declare -A col=([l]=22 [c]=40 [r]=58) row=([t]=20 [m]=38 [b]=56)
declare -A pips=([1]="cm" [2]="rt lb" [3]="rt cm lb" [4]="lt rt lb rb" [5]="lt rt cm lb rb" [6]="lt rt lm rm lb rb")
die() { # face body border pip out
    local draw="" cell x y
    for cell in ${pips[$1]}; do
        x=${col[${cell:0:1}]}
        y=${row[${cell:1:1}]}
        draw="$draw circle $x,$y $((x + 7)),$y"
    done
    png "$5" -size 80x75 xc:none \
        -fill '#00000060' -stroke none -draw "roundrectangle 7,6 76,74 12,12" \
        -fill "$2" -stroke "$3" -strokewidth 2 -draw "roundrectangle 5,3 74,72 12,12" \
        -fill "$4" -stroke none -draw "$draw"
}
for face in 1 2 3 4 5 6; do
    die "$face" '#f7f3e8' '#8f8877' '#1c1c1c' "$pics/$((167 + face)).png" # free: light, dark pips
    die "$face" '#c8161d' '#6e0a0e' '#fff4f0' "$pics/$((173 + face)).png" # held: red
done

# ---- Logo: 65 x 70 on white (white drops out where it is drawn transparent) ----
png "$pics/180.png" -size 65x70 xc:white \
    -fill '#c8161d' -stroke '#6e0a0e' -strokewidth 2 -draw "roundrectangle 9,2 56,49 9,9" \
    -fill '#fff4f0' -stroke none \
    -draw "circle 20,13 25,13 circle 45,13 50,13 circle 32,26 37,26 circle 20,38 25,38 circle 45,38 50,38" \
    -font "$font" -pointsize 15 -fill '#2a0f4a' -gravity south -annotate +0+1 'TAVRI'

# ---- Welcome backdrop: 1024 x 768 ----
convert -size 1024x768 gradient:'#3a1763'-'#0c0416' "$tmp/bg.png"
convert "$pics/170.png" -background none -rotate -14 -resize 150% "$tmp/d1.png"
convert "$pics/173.png" -background none -rotate 9 -resize 150% "$tmp/d2.png"
convert "$pics/178.png" -background none -rotate 22 -resize 150% "$tmp/d3.png"
png "$pics/181.png" "$tmp/bg.png" \
    -font "$font" \
    -fill '#00000080' -pointsize 118 -annotate +48+178 'TAVRI' \
    -fill '#f5c542' -pointsize 118 -annotate +42+172 'TAVRI' \
    -fill '#d9c8f0' -pointsize 24 -annotate +46+222 'Five dice, thirteen rows, one to six players' \
    -fill '#d9c8f0' -pointsize 20 -annotate +160+292 'Players:' \
    -fill '#8f7bb0' -pointsize 16 \
    -annotate +20+740 'Pick the number of players, type the names, choose human or computer, then Start.' \
    "$tmp/d1.png" -geometry +560+40 -composite \
    "$tmp/d2.png" -geometry +676+62 -composite \
    "$tmp/d3.png" -geometry +742+112 -composite

# ---- Sounds: 22.05 kHz mono 16-bit WAV ----
# snd OUT INPUT... [-- EFFECT...]
snd() {
    local out=$1 inputs=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        inputs+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    sox -R "${inputs[@]}" -r 22050 -c 1 -b 16 "$out" "$@"
}
say() { # out text voice pitch speed
    espeak-ng -v "$3" -p "$4" -s "$5" -w "$tmp/say.wav" "$2"
    snd "$tmp/trimmed.wav" "$tmp/say.wav" -- silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse norm -3
    snd "$1" "$tmp/trimmed.wav" -- fade 0.01 -0 0.03
}
tone() { # out synth-argument...
    local out=$1
    shift
    snd "$out" -n -- synth "$@" fade 0.005 -0 0.05 norm -6
}

say "$tmp/welldone.wav" 'Well done!' en-us+m3 60 165
tone "$tmp/rise.wav" 0.32 sine 523-1047
snd "$snds/168.wav" "$tmp/welldone.wav" "$tmp/rise.wav"   # Achiever
say "$snds/169.wav" 'Network' en-us+f2 50 170             # Choice1
say "$snds/170.wav" 'Computer' en-us+m1 35 160            # Choice2
say "$snds/171.wav" 'Human' en-us+f3 60 160               # Choice3
tone "$tmp/sweep.wav" 0.35 sine 880-180
say "$tmp/deleted.wav" 'Deleted' en-us+m3 40 170
snd "$snds/172.wav" "$tmp/sweep.wav" "$tmp/deleted.wav"   # Delete
# Dice: short clicks of noise, close together and then spreading out.
clicks=()
for gap in 0.02 0.03 0.025 0.05 0.04 0.07 0.09; do
    clicks+=("$tmp/click${#clicks[@]}.wav")
    snd "${clicks[-1]}" -n -- synth 0.025 brownnoise fade 0 0.025 0.02 pad 0 "$gap"
done
snd "$snds/173.wav" "${clicks[@]}" -- norm -3
say "$snds/174.wav" 'Goodbye' en-us+m3 45 150             # ExitSound
say "$snds/175.wav" 'Hello! Good luck.' en-us+f2 55 165   # Hello
say "$tmp/ohno.wav" 'Oh no' en-us+m1 30 120
tone "$tmp/fall.wav" 0.45 square 330-150 vol 0.5
snd "$snds/176.wav" "$tmp/ohno.wav" "$tmp/fall.wav"       # Looser
say "$snds/177.wav" 'New game' en-us+m3 50 165            # NewGame
say "$snds/178.wav" 'See you soon!' en-us+f3 55 170       # QuitSound
say "$snds/179.wav" 'Welcome to Tavri' en-us+m3 55 150    # Start
say "$snds/180.wav" 'The top ten' en-us+f2 50 155         # Topten

echo "make_assets: pictures and sounds written to resources/"
