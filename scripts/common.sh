# SPDX-License-Identifier: AGPL-3.0-or-later
# Shared by every script: where things live and how CMake is called.
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="${KORVANE_JUCE_DIR:-${KORVANE_DEPS_DIR:-$root_dir/.deps}/juce}"
jobs="$(nproc 2>/dev/null || echo 2)"

# Configures (when needed) and builds the given targets in one build folder.
#   build_targets FOLDER BUILD_TYPE "EXTRA CMAKE ARGS" TARGET...
build_targets() {
    local folder="$1" build_type="$2" extra_args="$3"
    mkdir -p "$folder"
    shift 3
    # shellcheck disable=SC2086
    cmake -S "$root_dir" -B "$folder" -G Ninja \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DKORVANE_JUCE_DIR="$juce_dir" $extra_args > "$folder/configure.log" 2>&1 \
        || { cat "$folder/configure.log" >&2; echo "configure failed: $folder" >&2; return 1; }
    cmake --build "$folder" --parallel "$jobs" --target "$@"
}
