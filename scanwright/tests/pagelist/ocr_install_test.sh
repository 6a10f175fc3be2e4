#!/usr/bin/env bash
# The install step links the OCR program and its language data under the
# install root, and keeps whatever is already there.
set -euo pipefail
build=$1 tesseract=$2 tessdata=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ocr-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root="$tmp/root with space"
cmake --install "$build" --component ocr --prefix "$root" >/dev/null
[ "$(readlink "$root/bin/vemoocr")" = "$tesseract" ] || fail "bin/vemoocr"
[ "$(readlink "$root/data/vemotessdata")" = "$tessdata" ] || fail "data/vemotessdata"
"$root/bin/vemoocr" --tessdata-dir "$root/data/vemotessdata" --list-langs 2>/dev/null \
  | grep -qx chi_sim || fail "the linked program does not list chi_sim"

# Something already there stays as it is, a dangling link too.
kept="$tmp/kept"
mkdir -p "$kept/bin" "$kept/data/vemotessdata"
echo mine >"$kept/bin/vemoocr"
cmake --install "$build" --component ocr --prefix "$kept" >/dev/null
[ "$(cat "$kept/bin/vemoocr")" = mine ] || fail "an existing program was replaced"
[ -d "$kept/data/vemotessdata" ] && [ ! -L "$kept/data/vemotessdata" ] || fail "an existing folder was replaced"
rm "$kept/bin/vemoocr"
ln -s "$tmp/nowhere" "$kept/bin/vemoocr"
cmake --install "$build" --component ocr --prefix "$kept" >/dev/null
[ "$(readlink "$kept/bin/vemoocr")" = "$tmp/nowhere" ] || fail "a dangling link was replaced"

# Staged installs land under DESTDIR.
DESTDIR="$tmp/stage" cmake --install "$build" --component ocr --prefix /opt/vemo/vemo-printer-t580 >/dev/null
[ "$(readlink "$tmp/stage/opt/vemo/vemo-printer-t580/bin/vemoocr")" = "$tesseract" ] || fail "DESTDIR"
echo ok
