#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Strips a binary as Debian packages keep them: no symbol tables, no debug
# information, no .comment or .note sections; shared objects keep only what
# their dynamic linking needs. The build's own copies stay as they are.
#   strip-for-package.sh FILE [OUTPUT]
set -euo pipefail
file="$1" output="${2:-$1}"
flags=(--remove-section=.comment --remove-section=.note)
case "$file" in
    *.so) flags+=(--strip-unneeded) ;;
esac
strip "${flags[@]}" -o "$output" "$file"
