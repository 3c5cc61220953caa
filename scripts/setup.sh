#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Installs everything the build, the package and the tests need on a Debian 12
# machine: the toolchain and libraries from Debian's archive, and JUCE 8 as the
# source package of Debian's trixie suite, fetched from the Debian mirror the
# machine's apt is configured with, through a private apt configuration so
# that the system's own sources stay as they are.
# Safe to run again: it only installs what is missing.
set -euo pipefail

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
deps_dir="${KORVANE_DEPS_DIR:-$root_dir/.deps}"
juce_dir="$deps_dir/juce"
juce_suite="trixie"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev xz-utils ccache
    libasound2-dev libcurl4-gnutls-dev libfontconfig1-dev libfreetype-dev
    libjpeg-dev libpng-dev zlib1g-dev libx11-dev libxcomposite-dev
    libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
    xvfb xauth sox valgrind lilv-utils help2man man-db ardour
    # CPack's DEB generator asks file what each binary is; lintian checks the package.
    file lintian
    # The end-to-end tests drive the Standalone with real X events.
    xdotool x11-utils
)
# The fonts come through npm (scripts/fetch-fonts.sh); any npm will do, so
# Debian's is installed only where there is none.
command -v npm > /dev/null 2>&1 || packages+=(npm)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup: installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The Debian tree forces a default LV2 URI into the plug-in client's settings
# check; with CMake that clashes with the URI the build defines, so undo it.
undo_forced_lv2_uri() {
    local header="$juce_dir/modules/juce_audio_plugin_client/detail/juce_CheckSettingMacros.h"
    sed -i '/#if JucePlugin_Build_LV2 && ! defined (JucePlugin_LV2URI)/,/#endif/d' "$header"
    if grep -q 'using default LV2URI' "$header"; then
        echo "setup: could not remove the forced LV2 URI from $header" >&2
        exit 1
    fi
}

# The Debian archive this machine installs from: the repository its apt
# sources (sources.list or deb822 .sources files alike) name for the system's
# own release, so a mirror or proxy the user configured serves JUCE too.
# KORVANE_DEBIAN_MIRROR names another.
debian_mirror() {
    if [ -n "${KORVANE_DEBIAN_MIRROR:-}" ]; then
        echo "$KORVANE_DEBIAN_MIRROR"
        return 0
    fi
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' \
        | awk -v release="$codename" '$1 == "deb" && $2 == release { print $3; exit }'
}

fetch_juce() {
    [ -f "$juce_dir/.korvane-ready" ] && return 0
    local apt_dir="$deps_dir/apt" mirror
    mirror="$(debian_mirror)"
    if [ -z "$mirror" ]; then
        echo "setup: found no Debian archive in this machine's apt sources; set KORVANE_DEBIAN_MIRROR" \
             "to a Debian mirror, or KORVANE_JUCE_DIR to a JUCE 8 tree" >&2
        exit 1
    fi
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/src"
    cat > "$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror%/} $juce_suite main
SOURCES
    local apt_opts=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o "APT::Sandbox::User=root"
    )
    echo "setup: fetching the JUCE source package from Debian $juce_suite ($mirror)"
    apt-get "${apt_opts[@]}" -q update
    rm -rf "$apt_dir/src"/* "$juce_dir"
    (cd "$apt_dir/src" && apt-get "${apt_opts[@]}" -q source juce)
    local unpacked
    unpacked="$(find "$apt_dir/src" -maxdepth 1 -mindepth 1 -type d -name 'juce-*' | head -n 1)"
    [ -n "$unpacked" ] || { echo "setup: the JUCE source package did not unpack" >&2; exit 1; }
    mv "$unpacked" "$juce_dir"
    rm -rf "$apt_dir/src"
    undo_forced_lv2_uri
    touch "$juce_dir/.korvane-ready"
}

install_packages
if [ -n "${KORVANE_JUCE_DIR:-}" ]; then
    # The user builds against a JUCE tree of their own.
    [ -f "$KORVANE_JUCE_DIR/CMakeLists.txt" ] || { echo "setup: no JUCE tree at KORVANE_JUCE_DIR=$KORVANE_JUCE_DIR" >&2; exit 1; }
    echo "setup: using the JUCE tree at $KORVANE_JUCE_DIR"
else
    fetch_juce
    echo "setup: JUCE is in $juce_dir"
fi
"$root_dir/scripts/fetch-fonts.sh"
