#!/usr/bin/env bash
# Checks with lilv's own tools that the LV2 bundle's metadata parses and names the plug-in.
# Usage: check_lv2_metadata.sh URI NAME, with LV2_PATH holding the bundle's folder.
set -euo pipefail

uri=$1
name=$2

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

[ -n "${LV2_PATH:-}" ] || fail "LV2_PATH is not set"

listed=$(lv2ls)
grep -qxF "$uri" <<< "$listed" || fail "lv2ls does not list $uri; it lists: $listed"

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

info=$(lv2info "$uri" 2> "$errors") || fail "lv2info $uri failed: $(cat "$errors")"

# lilv reports every statement it cannot read on stderr and goes on.
[ ! -s "$errors" ] || fail "lilv reported problems in the metadata: $(cat "$errors")"

grep -qE "^[[:space:]]*Name:[[:space:]]+$name\$" <<< "$info" \
    || fail "lv2info does not name the plug-in \"$name\": $(grep -m1 'Name:' <<< "$info")"
grep -qE "^[[:space:]]*Class:[[:space:]]+Plugin\$" <<< "$info" \
    || fail "lv2info does not read it as a plug-in: $(grep -m1 'Class:' <<< "$info")"

echo "lv2info reads $uri as \"$name\""
