#!/usr/bin/env bash
# What each picture file costs qel-render to read: wall time and peak memory
# of a run that decodes it as FROM and then stops (TO is an 8 x 8 picture,
# --no-scale), as a Markdown table; for docs/fuzz.md.
#
#   fuzz/picture_costs.sh QEL-RENDER FILE...
#
# The files: fuzz/pictures/ and what `make_picture_corpus --large DIR` writes.
set -euo pipefail
render=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" -e 0 --size 8x8 --at 0 -o "$work/tiny.png" --quiet
echo "| file | bytes | result | seconds | peak MB |"
echo "|---|---|---|---|---|"
for file in "$@"; do
  /usr/bin/time -o "$work/time" -f "%e %M" "$render" "$file" "$work/tiny.png" -e 0 --no-scale --at 0 \
    -o "$work/out.png" --quiet 2>"$work/err" || true
  read -r seconds kb < <(tail -n 1 "$work/time")
  # The first line qel-render said, if any (a picture of 8 x 8 is read and
  # drawn, and says nothing).
  said=$(sed -n -e '/^Command/d' -e 's/^qel-render: //' -e "s|FROM $file ||" -e p -e q "$work/err")
  case "$said" in
    "") said="read, 8x8" ;;
    "TO is 8x8 but FROM is "*) said="read, ${said#TO is 8x8 but FROM is }"; said=${said% (--no-scale)} ;;
  esac
  echo "| $(basename "$file") | $(stat -c %s "$file") | $said | $seconds | $((kb / 1024)) |"
done
