#!/usr/bin/env bash
# On a machine without apt-get, scripts/setup.sh and the two commands that start with it
# (run.sh, test.sh) end with one sentence that says what they need, not with a shell error.
# The machine is played by a PATH of links to every command of this one but apt-get.
#   no_apt_test.sh <source folder>
set -u
root="$1"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for file in "$dir"/*; do
    name="${file##*/}"
    [ -f "$file" ] && [ -x "$file" ] && [ "$name" != apt-get ] && [ ! -e "$bin/$name" ] && ln -s "$file" "$bin/$name"
  done
done
status=0
for script in setup.sh run.sh test.sh; do
  # A build folder of the test's own: had the check let a script through, it builds nothing here.
  said="$(cd "$bin" && env -i HOME="$bin" PATH="$bin" BUILD_DIR="$bin/build" bash "$root/scripts/$script" 2>&1 </dev/null)"
  code=$?
  lines="$(printf '%s\n' "$said" | wc -l)"
  if [ "$code" -ne 0 ] && [ "$lines" -eq 1 ] && [[ "$said" == *"Debian or Ubuntu"*"apt-get"* ]]; then
    echo "ok: $script without apt-get: exit code $code, \"$said\""
  else
    echo "FAIL: $script without apt-get: exit code $code, $lines line(s):"
    printf '%s\n' "$said"
    status=1
  fi
done
exit "$status"
