#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Fetches the two Saira Condensed fonts the plug-in embeds, and their licence
# (SIL Open Font License 1.1), into Resources/. They come from the font's npm
# publication through npm itself, so whatever registry, mirror or proxy the
# user configured for npm serves it; pinned to one version and checked against
# its published sha512 and against the sha256 of each file we take from it.
# Needs npm, tar and coreutils. Safe to run again: it does nothing when the
# files are already in place and intact.
set -euo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
resources_dir="$root_dir/Resources"

package_name="@expo-google-fonts/saira-condensed"
package_version="0.4.1"
# The registry's "integrity" of that version (base64 sha512), as hex.
tarball_sha512="8f7df32b8c8523d8eec2eb168fb8d22bc17b7e22aa3cb5cfc6c1b8fc79cc31c008126418294832530b009960c571ad22c455433693971abf4e1c2f8cf47cb7dd"

# Each line: path inside the package, file name in Resources/, its sha256.
wanted_files=(
    "package/400Regular/SairaCondensed_400Regular.ttf Saira_Condensed-Regular.ttf f1574808808c30e4c784a64617b9d98d513a5b9dc7dd3c6aa3219c632887b9e4"
    "package/600SemiBold/SairaCondensed_600SemiBold.ttf Saira_Condensed-SemiBold.ttf 5ff1f7697e8b0ec1e46c772d0d1a7b164811898133699da7c05fc8dde3235bac"
    "package/LICENSE_FONT Saira_Condensed-OFL.txt 0e2ccc5da1dd979f08ba82bca2fb61592506a1e58d3cbfc26d904f0db71bd812"
)

has_sha256() {
    [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d ' ' -f 1)" = "$2" ]
}

all_in_place() {
    local entry source target sha
    for entry in "${wanted_files[@]}"; do
        read -r source target sha <<< "$entry"
        has_sha256 "$resources_dir/$target" "$sha" || return 1
    done
}

if all_in_place; then
    echo "fetch-fonts: the fonts are in $resources_dir"
    exit 0
fi

work_dir="$(mktemp -d)"
trap 'rm -rf "$work_dir"' EXIT

echo "fetch-fonts: fetching Saira Condensed $package_version with npm"
# Its own cache folder, so nothing is left in the user's.
tarball="$(cd "$work_dir" && npm pack --silent --cache "$work_dir/npm-cache" "$package_name@$package_version" | tail -n 1)"
[ -f "$work_dir/$tarball" ] || { echo "fetch-fonts: npm pack did not give the package" >&2; exit 1; }
mv "$work_dir/$tarball" "$work_dir/package.tgz"

if [ "$(sha512sum "$work_dir/package.tgz" | cut -d ' ' -f 1)" != "$tarball_sha512" ]; then
    echo "fetch-fonts: the downloaded package does not match its pinned sha512" >&2
    exit 1
fi

mkdir -p "$resources_dir"
for entry in "${wanted_files[@]}"; do
    read -r source target sha <<< "$entry"
    tar -xzf "$work_dir/package.tgz" -C "$work_dir" "$source"
    if ! has_sha256 "$work_dir/$source" "$sha"; then
        echo "fetch-fonts: $source does not match its pinned sha256" >&2
        exit 1
    fi
    install -m 0644 "$work_dir/$source" "$resources_dir/$target"
done

echo "fetch-fonts: the fonts are in $resources_dir"
