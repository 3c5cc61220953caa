#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Builds the Debian package from a build folder, installs it with dpkg into a
# throw-away root and checks it: its control fields, that it holds exactly the
# expected files and each equals what the build made, that the installed
# korvane-render runs and its manual pages read, that lintian finds nothing
# to complain of, that the installed bundles load in the host tests, and that
# removing the package leaves nothing behind.
#   check-package.sh BUILD_DIR EXPECTED_FILES HOST_TESTS VST3_BUNDLE LV2_BUNDLE STANDALONE RENDER
set -euo pipefail

build_dir="$1" expected_files="$2" host_tests="$3"
built_vst3="$4" built_lv2="$5" built_standalone="$6" built_render="$7"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# man drops its rights to read pages when run as root: let it into the root.
chmod 755 "$work"

fail() {
    echo "package test: $*" >&2
    exit 1
}
step() { echo "== $*"; }

step "building the package"
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
packages=("$work"/out/korvane_*.deb)
{ [ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ]; } || fail "expected one korvane_*.deb, found: ${packages[*]}"
deb="${packages[0]}"
echo "$(basename "$deb"), $(du -h "$deb" | cut -f 1), $(dpkg-deb --field "$deb" Installed-Size) KiB installed"

step "lintian"
# Debian's own checker: every error and warning fails the test.
lintian --fail-on error,warning --display-level ">=warning" "$deb" > "$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }
grep -v '^running with root privileges' "$work/lintian.log" || true
echo "lintian: no errors, no warnings"

step "control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "korvane" ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends="$(field Depends)"
echo "Depends: $depends"
# What the binaries link, as dpkg-shlibdeps found it: the C and C++ runtimes
# of everything, and libsndfile, which only korvane-render links.
depended_on="$(tr ',' '\n' <<< "$depends" | awk '{ print $1 }')"
for library in libc6 libstdc++6 libsndfile1; do
    grep -Fqx "$library" <<< "$depended_on" || fail "Depends lacks $library"
done

step "every file the package holds"
arch_dir="$(uname -m)-linux"
sed "s|@VST3_ARCH@|$arch_dir|" "$expected_files" | sort > "$work/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort > "$work/packaged"
diff -u "$work/expected" "$work/packaged" || fail "the package's files differ from $expected_files (- expected, + packaged)"

step "installing into a throw-away root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The root holds no other package, so the dependencies cannot be met there;
# the libraries come from this machine (see the ldd check below).
run_dpkg() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --path-include='*' "$@"; }
run_dpkg --install "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --install failed"; }
[ "$(dpkg-query --root="$root" -W -f='${Status}' korvane)" = "install ok installed" ] || fail "dpkg does not list korvane as installed"

# Where each installed file comes from in the build.
origin_of() {
    case "$1" in
        /usr/bin/korvane) echo "$built_standalone" ;;
        /usr/bin/korvane-render) echo "$built_render" ;;
        */Saira_Condensed-OFL.txt) echo "$build_dir/licenses/Saira_Condensed-OFL.txt" ;;
        /usr/lib/vst3/Korvane.vst3/*) echo "$built_vst3/${1#/usr/lib/vst3/Korvane.vst3/}" ;;
        /usr/lib/lv2/Korvane.lv2/*) echo "$built_lv2/${1#/usr/lib/lv2/Korvane.lv2/}" ;;
        /usr/share/man/man1/korvane-render.1.gz) echo "$build_dir/man/korvane-render.1.gz" ;;
        /usr/share/man/man1/korvane.1.gz) echo "$build_dir/package-docs/korvane.1.gz" ;;
        /usr/share/doc/korvane/changelog.gz) echo "$build_dir/package-docs/changelog.gz" ;;
        /usr/share/doc/korvane/copyright) echo "$build_dir/package-docs/copyright" ;;
        /usr/share/doc/korvane/README.md) echo "$source_dir/README.md" ;;
        *) return 1 ;;
    esac
}
while read -r path; do
    installed="$root$path"
    { [ -f "$installed" ] && [ ! -L "$installed" ]; } || fail "$path is not an installed file"
    [ -s "$installed" ] || fail "$path is empty"
    origin="$(origin_of "$path")" || fail "$path comes from nowhere the test knows"
    # Binaries are installed stripped: compare with the build's, stripped the same way.
    case "$path" in
        /usr/bin/* | *.so)
            "$source_dir/Packaging/strip-for-package.sh" "$origin" "$work/stripped"
            origin="$work/stripped" ;;
    esac
    cmp -s "$installed" "$origin" || fail "$path differs from $origin"
    case "$path" in
        /usr/bin/*) [ -x "$installed" ] || fail "$path is not executable" ;;
        *.so) ;;
        *) [ ! -x "$installed" ] || fail "$path is executable" ;;
    esac
    case "$path" in
        /usr/bin/* | *.so)
            ! ldd "$installed" | grep -q 'not found' || fail "$path needs a library that is not found: $(ldd "$installed" | grep 'not found')" ;;
    esac
done < "$work/expected"
echo "$(wc -l < "$work/expected") files installed, each equal to the build's"

step "the installed korvane-render"
render="$root/usr/bin/korvane-render"
export HOME="$work/home"
mkdir -p "$HOME"
"$render" --help > "$work/help.txt" || fail "korvane-render --help failed"
grep -q -- '--tap N=on|off,TIME_MS,LEVEL,PAN' "$work/help.txt" || fail "korvane-render --help does not describe --tap"
factory_count="$("$render" --list-presets --preset-folder "$work/presets" | grep -c '^factory ')"
[ "$factory_count" -eq 65 ] || fail "korvane-render lists $factory_count factory presets"
"$render" --demo "$work/demo.wav" --preset "Ghost Siren" --tail 0.5 > "$work/render.log" 2>&1 \
    || { cat "$work/render.log" >&2; fail "korvane-render --demo failed"; }
cat "$work/render.log"
seconds="$(soxi -D "$work/demo.wav")"
awk -v s="$seconds" 'BEGIN { exit !(s > 1.0) }' || fail "the demo lasts $seconds s"
rms="$(sox "$work/demo.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')"
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "the demo is silent (RMS $rms)"
echo "demo: $seconds s, RMS $rms"

step "the manual page"
man_page="$root/usr/share/man/man1/korvane-render.1.gz"
MANWIDTH=100 man -P cat -l "$man_page" > "$work/man-l.txt" 2> "$work/man.err" || { cat "$work/man.err" >&2; fail "man -l failed"; }
# What `man korvane-render` finds once the package is installed in /usr.
MANWIDTH=100 man -P cat --manpath="$root/usr/share/man" korvane-render > "$work/man.txt" 2> "$work/man.err" \
    || { cat "$work/man.err" >&2; fail "man korvane-render failed"; }
for text in "$work/man-l.txt" "$work/man.txt"; do
    grep -q 'korvane-render - render audio files through the Korvane dub echo' "$text" || fail "the manual page has no NAME line"
    grep -q -- '--save-preset NAME' "$text" || fail "the manual page does not describe --save-preset"
    grep -Eq '^ +korvane-render --list-params$' "$text" || fail "the manual page runs the forms of the command together"
done
echo "man korvane-render: $(wc -l < "$work/man.txt") lines"
MANWIDTH=100 man -P cat --manpath="$root/usr/share/man" korvane > "$work/man-korvane.txt" 2> "$work/man.err" \
    || { cat "$work/man.err" >&2; fail "man korvane failed"; }
grep -q 'korvane - the Korvane dub echo as a standalone application' "$work/man-korvane.txt" || fail "man korvane has no NAME line"
grep -q 'Korvane.settings' "$work/man-korvane.txt" || fail "man korvane does not say where the state is kept"
echo "man korvane: $(wc -l < "$work/man-korvane.txt") lines"

step "the installed bundles in the host tests"
KORVANE_VST3_BUNDLE="$root/usr/lib/vst3/Korvane.vst3" KORVANE_LV2_BUNDLE="$root/usr/lib/lv2/Korvane.lv2" \
    "$host_tests" --gtest_brief=1 > "$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "the installed bundles failed the host tests"; }
tail -n 3 "$work/host.log"

step "removing the package"
run_dpkg --remove korvane > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --remove failed"; }
left="$(cd "$root" && find . -mindepth 1 -not -path ./var -not -path ./var/lib -not -path './var/lib/dpkg*')"
[ -z "$left" ] || fail "removing the package left: $left"
[ "$(dpkg-query --root="$root" -W -f='${Status}' korvane 2>/dev/null || true)" != "install ok installed" ] || fail "dpkg still lists korvane"
echo "removed; nothing left"
