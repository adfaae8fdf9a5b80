#!/usr/bin/env bash
# Runs cmake --install into a scratch DESTDIR and checks that both bundles arrive complete in
# the configured plug-in folders, and that lilv reads the installed LV2 bundle.
# Usage: check_install.sh BUILD_DIR VST3_DIR LV2_DIR PRODUCT_NAME LV2_URI
set -euo pipefail

buildDir=$1
vst3Dir=$2
lv2Dir=$3
product=$4
uri=$5

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

destination=$(mktemp -d)
trap 'rm -rf "$destination"' EXIT

DESTDIR="$destination" cmake --install "$buildDir" > /dev/null || fail "cmake --install failed"

vst3="$destination$vst3Dir/$product.vst3"
lv2="$destination$lv2Dir/$product.lv2"

for file in \
    "$vst3/Contents/x86_64-linux/$product.so" \
    "$vst3/Contents/Resources/Artwork-v2/dark_matter_fine.nframes" \
    "$lv2/lib$product.so" \
    "$lv2/manifest.ttl" \
    "$lv2/dsp.ttl" \
    "$lv2/Artwork-v2/faceplate.png"; do
    [ -s "$file" ] || fail "the install lacks $file"
done

[ -x "$vst3/Contents/x86_64-linux/$product.so" ] || fail "the installed VST3 library is not executable"

LV2_PATH="$destination$lv2Dir" lv2info "$uri" > /dev/null 2>&1 || fail "lv2info cannot read the installed bundle"

echo "cmake --install puts both bundles into $vst3Dir and $lv2Dir"
