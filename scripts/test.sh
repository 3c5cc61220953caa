#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds and runs every test with CTest: once in a release build (which also
# builds the plug-in formats and the benchmark), and once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root_dir/scripts/setup.sh"

release="$root_dir/build-release"
asan="$root_dir/build-asan"
mkdir -p "$release" "$asan"

echo "== release build: plug-in formats, tools, benchmark and tests"
build_targets "$release" Release "" all korvane-all-tests
echo "== release tests"
ctest --test-dir "$release" --output-on-failure --parallel "$jobs"

echo "== sanitizer build: tests and the tools they run"
build_targets "$asan" RelWithDebInfo "-DKORVANE_SANITIZE=ON -DKORVANE_BUILD_BENCHMARKS=OFF" korvane-all-tests
echo "== sanitizer tests"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" --output-on-failure --parallel "$jobs"
