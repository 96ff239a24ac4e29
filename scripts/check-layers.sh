#!/usr/bin/env bash
# Reads every #include "folder/..." of the product folders and fails on one that goes up or
# sideways against the floors in layers.txt (see there).
#   check-layers.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
declare -A floor
while read -r level folders; do
  case "$level" in ''|\#*) continue ;; esac
  for f in $folders; do floor[$f]=$level; done
done < "$root/layers.txt"

status=0
checked=0
for folder in "${!floor[@]}"; do
  [ "$folder" = tests ] && continue
  [ -d "$root/$folder" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"; rest="${hit#*:}"; line="${rest%%:*}"
    target=$(sed -n "${line}p" "$file" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/')
    checked=$((checked + 1))
    [ "$target" = "$folder" ] && continue
    if [ -z "${floor[$target]:-}" ]; then
      echo "${file#$root/}:$line includes $target/, which layers.txt does not place"; status=1
    elif [ "${floor[$target]}" -ge "${floor[$folder]}" ] && ! { [ "$folder" = bench ] && [ "$target" = tests ]; }; then
      how=$([ "${floor[$target]}" -eq "${floor[$folder]}" ] && echo beside || echo above)
      echo "${file#$root/}:$line: $folder/ (floor ${floor[$folder]}) includes $target/, $how it (floor ${floor[$target]})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$root/$folder" \
             --include='*.h' --include='*.cpp' --include='*.rc' || true)
done
echo "$checked includes checked across ${#floor[@]} folders"
exit $status
