#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs renamed copies of the built bundles wherever hosts look for
# plug-ins (the user's ~/.vst3 and ~/.lv2, a folder on LV2_PATH, and the
# system's /usr/local/lib/lv2 inside a private mount namespace, so the real
# system is untouched), then runs the host tests that load the bundles: they
# must host the bundles of this build, not the copies.
#   installed-copies-check.sh HOST_TESTS VST3_BUNDLE LV2_BUNDLE
set -euo pipefail

host_tests="$1" built_vst3="$2" built_lv2="$3"

if [ "${KORVANE_INSIDE_NAMESPACE:-}" != 1 ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-installed-copies.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    # A copy of the plug-in that says who it is: its LV2 name and its VST3
    # bundle's folder differ from the build's.
    make_copies() {
        local home="$1"
        mkdir -p "$home/.vst3" "$home/.lv2"
        cp -R "$built_vst3" "$home/.vst3/Korvane.vst3"
        cp -R "$built_lv2" "$home/.lv2/Korvane.lv2"
        sed -i 's/doap:name "Korvane"/doap:name "Korvane installed copy"/' "$home/.lv2/Korvane.lv2/dsp.ttl"
        grep -q 'doap:name "Korvane installed copy"' "$home/.lv2/Korvane.lv2/dsp.ttl" \
            || { echo "could not rename the LV2 copy" >&2; exit 1; }
    }
    make_copies "$work/home"
    make_copies "$work/system"
    unshare_args=(--mount)
    [ "$(id -u)" -eq 0 ] || unshare_args=(--mount --map-root-user)
    HOME="$work/home" LV2_PATH="$work/home/.lv2" KORVANE_INSIDE_NAMESPACE=1 KORVANE_SYSTEM_COPY="$work/system/.lv2" \
        exec unshare "${unshare_args[@]}" "$0" "$@"
fi

# Inside the namespace: a system LV2 folder holds a copy too. Where the
# system has none, an empty /usr/local (in this namespace only) gets one.
mount --make-rprivate /
system_lv2=/usr/lib/lv2
if [ ! -d "$system_lv2" ]; then
    system_lv2=/usr/local/lib/lv2
    [ -d "$system_lv2" ] || { mount -t tmpfs none /usr/local && mkdir -p "$system_lv2"; }
fi
mount --bind "$KORVANE_SYSTEM_COPY" "$system_lv2"
[ -f "$system_lv2/Korvane.lv2/manifest.ttl" ] || { echo "no copy in $system_lv2" >&2; exit 1; }
"$host_tests" --gtest_brief=1 --gtest_filter='PluginLoads.*'
