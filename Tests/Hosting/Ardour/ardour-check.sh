#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Korvane in a real host: Ardour 7 with its dummy backend builds a session per
# format (a click into Korvane, note division changed through the host), saves
# it, renders it with ardour7-export, reloads and re-saves it in a fresh
# process, renders again, and checks both renders are the same and carry the
# echo where the changed division puts it.
# Usage: ardour-check.sh VST3_BUNDLE LV2_BUNDLE
# KORVANE_FORMATS="vst3" or "lv2" checks one format; KORVANE_KEEP_WORK=1 keeps
# the sessions, logs and renders in the printed temporary folder.
set -euo pipefail

vst3_bundle=$(realpath "$1")
lv2_bundle=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner

fail() { echo "ardour-check: FAIL: $*" >&2; exit 1; }

for tool in ardour7-lua ardour7-export sox; do
    command -v "$tool" >/dev/null || fail "$tool not found (install the Debian packages ardour and sox)"
done
[ -x "$scanner" ] || fail "$scanner not found (install the Debian package ardour)"
[ -d "$vst3_bundle" ] || fail "no VST3 bundle at $vst3_bundle"
[ -d "$lv2_bundle" ] || fail "no LV2 bundle at $lv2_bundle"

work=$(mktemp -d)
[ -z "${KORVANE_KEEP_WORK:-}" ] || echo "ardour-check: working in $work"
trap '[ -n "${KORVANE_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# A private home keeps Ardour's configuration, caches and plug-in paths away
# from the user's own.
export HOME="$work/home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour7/scripts"
ln -s "$vst3_bundle" "$HOME/.vst3/"
ln -s "$lv2_bundle" "$HOME/.lv2/"
export LV2_PATH="$HOME/.lv2"
cp "$here/click.lua" "$HOME/.config/ardour7/scripts/"

# Ardour's headless tools only read the VST3 cache; its scanner fills it.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q "$HOME/.vst3/$(basename "$vst3_bundle")" \
    || fail "Ardour's VST3 scanner rejected $vst3_bundle"

readonly sampleRate=48000
readonly clickSample=4800           # as in click.lua
readonly lengthSamples=72000
# 1/4 at the session's default 120 bpm; the default 1/8 would land at 12000.
readonly echoOffset=24000
readonly defaultEchoOffset=12000
readonly superclockPerSample=$((282240000 / sampleRate))
readonly comparedSamples=60000

peak() { # file startSample lengthSamples: largest magnitude, either sign
    sox "$1" -n trim "$2s" "$3s" stat 2>&1 | awk '
        /^(Maximum|Minimum) amplitude/ { v = ($3 < 0 ? -$3 : $3); if (v > p) p = v }
        END { printf "%.6f\n", p }'
}

first_above() { # file level: index of the first sample louder than level
    sox "$1" -t dat - 2>/dev/null | awk -v level="$2" '
        /^;/ { next }
        !found { for (c = 2; c <= NF; ++c) if ($c > level || -$c > level) { print n; found = 1; break } ++n }
        END { if (!found) print -1 }'
}

check_at_least() { # what value minimum
    awk -v v="$2" -v m="$3" 'BEGIN { exit !(v >= m) }' || fail "$1: $2 < $3"
}

check_at_most() { # what value maximum
    awk -v v="$2" -v m="$3" 'BEGIN { exit !(v <= m) }' || fail "$1: $2 > $3"
}

# ardour7-export 7.3 aborts on a corrupted heap in about one run of ten and
# hangs before rendering in about one of twenty-five, on an empty session as on
# one with plug-ins (a render here takes about 3 s); only those two are retried.
# The abort is the C library's heap check, whose message depends on where it
# notices the damage ("double free or corruption", "munmap_chunk(): invalid
# pointer", "free(): invalid ...", "malloc(): ...", "corrupted ...").
readonly heapAbortPattern='double free or corruption|munmap_chunk\(\): invalid pointer|free\(\): invalid|malloc\(\): |corrupted (size|double-linked)'

readonly exportAttempts=4
readonly exportTimeoutSeconds=30

render() { # sessionDir name output
    local attempt status
    for ((attempt = 1; attempt <= exportAttempts; ++attempt)); do
        status=0
        timeout "$exportTimeoutSeconds" ardour7-export -b float -o "$3" "$1" "$2" > "$3.log" 2>&1 || status=$?
        [ "$status" -eq 0 ] && break
        cat "$3.log" >&2
        if { [ "$status" -eq 124 ] || { [ "$status" -eq 134 ] && grep -Eq "$heapAbortPattern" "$3.log"; }; } \
            && [ "$attempt" -lt "$exportAttempts" ]; then
            echo "ardour-check: ardour7-export hung or hit its heap abort (status $status) on $2, attempt $attempt; retrying" >&2
            rm -f "$3"
            continue
        fi
        fail "ardour7-export failed on $2 (status $status)"
    done
    [ -s "$3" ] || { cat "$3.log" >&2; fail "ardour7-export wrote no $3"; }
}

run_lua() { # script sessionDir name format log
    KORVANE_SESSION_DIR="$2" KORVANE_SESSION_NAME="$3" KORVANE_FORMAT="$4" \
        timeout 120 ardour7-lua "$here/$1" > "$5" 2>&1 || { cat "$5" >&2; fail "$1 failed or timed out for $4"; }
    # The interpreter reports script errors but still exits 0.
    if grep -q '^Error:' "$5"; then cat "$5" >&2; fail "$1 failed for $4"; fi
}

for format in ${KORVANE_FORMATS:-vst3 lv2}; do
    name="korvane-$format"
    dir="$work/$name"
    run_lua build-session.lua "$dir" "$name" "$format" "$work/$name-build.log"
    grep -q "korvane-check: $format note division set" "$work/$name-build.log" || { cat "$work/$name-build.log" >&2; fail "no parameter change for $format"; }

    # Nothing in the session has a length, so give it its range to render.
    session="$dir/$name.ardour"
    grep -q '<Locations/>' "$session" || fail "unexpected locations in $session"
    sed -i "s|<Locations/>|<Locations><Location id=\"1\" name=\"session\" start=\"a0\" end=\"a$((lengthSamples * superclockPerSample))\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" "$session"

    render "$dir" "$name" "$work/$name-saved.wav"
    run_lua reload-session.lua "$dir" "$name" "$format" "$work/$name-reload.log"
    render "$dir" "$name" "$work/$name-reloaded.wav"

    for render in saved reloaded; do
        wav="$work/$name-$render.wav"
        samples=$(soxi -s "$wav" 2>/dev/null)
        [ "$samples" -eq "$lengthSamples" ] || fail "$format $render: rendered $samples samples, expected $lengthSamples"
        # The click lands a few hundred samples after its session position, by
        # an amount that changes from process to process (256 or 272 here), so
        # everything is measured from where it landed.
        click=$(first_above "$wav" 0.1)
        [ "$click" -ge "$clickSample" ] && [ "$click" -lt $((clickSample + 4096)) ] \
            || fail "$format $render: click at sample $click, expected shortly after $clickSample"
        check_at_most "$format $render: level before the click" "$(peak "$wav" 0 "$click")" 0
        dry=$(peak "$wav" "$click" 1)
        check_at_least "$format $render: dry click" "$dry" 0.1
        echo=$(peak "$wav" $((click + echoOffset - 5)) 11)
        before=$(peak "$wav" $((click + 1)) $((echoOffset - 6)))
        check_at_least "$format $render: echo at the host-set 1/4" "$echo" 0.05
        check_at_least "$format $render: echo against anything before it" "$echo" "$(awk -v b="$before" 'BEGIN { print 1.5 * b }')"
        check_at_most "$format $render: level at the default 1/8" "$(peak "$wav" $((click + defaultEchoOffset - 5)) 11)" "$(awk -v e="$echo" 'BEGIN { print e / 10 }')"
        sox "$wav" "$work/$name-$render-aligned.wav" trim "${click}s" "$comparedSamples"s
        echo "ardour-check: $format $render: click $dry at $click, echo $echo at +$echoOffset, at most $before before it"
    done

    sox -m -v 1 "$work/$name-saved-aligned.wav" -v -1 "$work/$name-reloaded-aligned.wav" "$work/$name-difference.wav"
    difference=$(peak "$work/$name-difference.wav" 0 "$comparedSamples")
    check_at_most "$format: difference between the saved and the reloaded render" "$difference" 0.000001
    echo "ardour-check: $format ok (renders differ by at most $difference)"
done
