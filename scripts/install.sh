#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds Korvane (VST3, LV2, Standalone and korvane-render with its manual
# page), installs the plug-ins into the user's plug-in folders and renders a
# short demo through the plug-in. Running it again only rebuilds what changed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root_dir/scripts/setup.sh"

build="$root_dir/build-release"
mkdir -p "$build"
build_targets "$build" Release "" Korvane_VST3 Korvane_LV2 Korvane_Standalone korvane-render korvane-render-man korvane-package-docs

artefacts="$build/Source/Korvane_artefacts/Release"
vst3_dir="${VST3_DIR:-$HOME/.vst3}"
lv2_dir="${LV2_DIR:-$HOME/.lv2}"
bin_dir="${BIN_DIR:-$HOME/.local/bin}"
# man finds pages in ../share/man beside each folder of PATH, so this one
# goes with ~/.local/bin.
man_dir="${MAN_DIR:-$HOME/.local/share/man}"

# Replace each bundle as a whole, so nothing stale from an older build stays.
install_bundle() {
    local source="$1" destination_folder="$2"
    local name
    name="$(basename "$source")"
    mkdir -p "$destination_folder"
    rm -rf "$destination_folder/$name.new"
    cp -R "$source" "$destination_folder/$name.new"
    rm -rf "$destination_folder/$name"
    mv "$destination_folder/$name.new" "$destination_folder/$name"
}

# The embedded fonts' licence travels inside each bundle and with the documentation.
font_licence="$build/licenses/Saira_Condensed-OFL.txt"
doc_dir="${DOC_DIR:-$HOME/.local/share/doc/korvane}"
cp "$font_licence" "$artefacts/VST3/Korvane.vst3/Contents/Resources/"
cp "$font_licence" "$artefacts/LV2/Korvane.lv2/"
mkdir -p "$doc_dir"
cp "$font_licence" "$root_dir/README.md" "$root_dir/LICENSE" "$doc_dir/"

install_bundle "$artefacts/VST3/Korvane.vst3" "$vst3_dir"
install_bundle "$artefacts/LV2/Korvane.lv2" "$lv2_dir"
mkdir -p "$bin_dir"
install -m 755 "$artefacts/Standalone/Korvane" "$bin_dir/korvane"
install -m 755 "$build/Tools/korvane-render" "$bin_dir/korvane-render"
mkdir -p "$man_dir/man1"
install -m 644 "$build/man/korvane-render.1.gz" "$man_dir/man1/korvane-render.1.gz"
install -m 644 "$build/package-docs/korvane.1.gz" "$man_dir/man1/korvane.1.gz"

echo "Installed:"
echo "  VST3        $vst3_dir/Korvane.vst3"
echo "  LV2         $lv2_dir/Korvane.lv2"
echo "  Standalone  $bin_dir/korvane"
echo "  Renderer    $bin_dir/korvane-render"
echo "  Manuals     $man_dir/man1/korvane.1.gz, korvane-render.1.gz"
echo "  Documents   $doc_dir"

demo="$build/korvane-demo.wav"
"$build/Tools/korvane-render" --demo "$demo"
echo "Demo rendered through Korvane: $demo"
