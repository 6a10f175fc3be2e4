#!/usr/bin/env bash
# Renders one of our SVG drawings into a PNG at the given size.
#   render-image.sh IN.svg OUT.png WIDTH HEIGHT [hover|ico]
# hover: the drawing colour becomes the hover colour.
# ico:   the PNG is wrapped into a one-image ICO file.
set -euo pipefail
in=$1 out=$2 width=$3 height=$4 mode=${5:-}

case "$mode" in
hover)
  sed 's/#505050/#1e78d2/g' "$in" | rsvg-convert -w "$width" -h "$height" -o "$out"
  ;;
ico)
  png="$out.png"
  rsvg-convert -w "$width" -h "$height" -o "$png" "$in"
  size=$(stat -c %s "$png")
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
  {
    printf '\x00\x00\x01\x00\x01\x00'                                   # header: icon, one image
    printf "\\x$(printf %02x $((width & 255)))\\x$(printf %02x $((height & 255)))"
    printf '\x00\x00\x01\x00\x20\x00'                                   # no palette, 1 plane, 32 bit
    le32 "$size"
    le32 22                                                             # data follows the entry
    cat "$png"
  } > "$out"
  rm -f "$png"
  ;;
*)
  rsvg-convert -w "$width" -h "$height" -o "$out" "$in"
  ;;
esac
