#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the Debian package of Korvane (the VST3 and LV2 plug-ins, the
# Standalone as korvane, korvane-render and its manual page, all under /usr)
# from the release build, and says where it is. Running it again only
# rebuilds what changed.
set -euo pipefail
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root_dir/scripts/setup.sh"

build="$root_dir/build-release"
build_targets "$build" Release "" Korvane_VST3 Korvane_LV2 Korvane_Standalone korvane-render korvane-render-man korvane-package-docs
(cd "$build" && cpack -G DEB)

package="$(find "$build" -maxdepth 1 -name 'korvane_*.deb' -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d ' ' -f 2-)"
echo "Package: $package"
echo "Install it with: sudo apt install $package"
