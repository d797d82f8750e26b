# SPDX-License-Identifier: MIT
# Sourced by the end-to-end scripts: makes a program the default web browser
# of this test alone, the way a freedesktop desktop records it, so that
# xdg-open (which lumivex-config's Open goes through) starts that program and
# nothing the machine has installed. Environment variables such as $BROWSER
# are only xdg-open's last resort: a machine with Chromium installed lists it
# as the http handler in /usr/share/applications/mimeinfo.cache, and xdg-open
# takes that before $BROWSER.
#
#   use_default_browser HOME EXEC...
#
# HOME becomes the test's own home with its own XDG_CONFIG_HOME and
# XDG_DATA_HOME; EXEC... is the desktop entry's command line, with %u where
# the link goes. xdg-open splits that line at blanks and knows no quoting,
# so no word of it may hold a blank. Returns non-zero, with a message on
# stderr, when xdg-mime does not name the entry as the http and https handler.

readonly TestBrowserEntry=lumivex-test-browser.desktop

use_default_browser() {
    local home="$1"
    shift
    local word
    for word in "$@"; do
        [[ "$word" != *[[:space:]]* ]] || { echo "use_default_browser: '$word' holds a blank" >&2; return 1; }
    done
    export HOME="$home"
    export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    # X-Generic: xdg-open takes no desktop's own opener (gio, kde-open, ...)
    # and asks no session bus; the user's mimeapps.list decides.
    export XDG_CURRENT_DESKTOP=X-Generic
    unset DESKTOP_SESSION XDG_SESSION_DESKTOP KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
        MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG XDG_MENU_PREFIX BROWSER DEFAULT_BROWSER
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" || return 1

    local entry="$XDG_DATA_HOME/applications/$TestBrowserEntry"
    cat >"$entry" <<ENTRY || return 1
[Desktop Entry]
Type=Application
Name=LUMIVEX test browser
Exec=$*
NoDisplay=true
MimeType=x-scheme-handler/http;x-scheme-handler/https;
ENTRY
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST || return 1
[Default Applications]
x-scheme-handler/http=$TestBrowserEntry
x-scheme-handler/https=$TestBrowserEntry
LIST
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" >&2 || { echo "use_default_browser: $entry is not a valid desktop entry" >&2; return 1; }
    fi
    local scheme handler
    for scheme in http https; do
        handler="$(xdg-mime query default "x-scheme-handler/$scheme" 2>/dev/null)"
        if [[ "$handler" != "$TestBrowserEntry" ]]; then
            echo "use_default_browser: xdg-mime names '$handler' for $scheme, not $TestBrowserEntry" >&2
            return 1
        fi
    done
}

# use_chromium_dumping WORK: headless Chromium as the default browser, each
# link it is given written down in WORK/opened and the page it rendered left
# in WORK/dumps/dom.*.html, each run with a profile of its own; the pids of
# the browsers in WORK/browser-pids, their messages in WORK/browser.log.
use_chromium_dumping() {
    local work="$1"
    mkdir -p "$work/dumps"
    cat >"$work/dump-dom" <<'WRAPPER'
#!/bin/sh
dir="$(dirname "$0")"
eval "url=\${$#}"
printf '%s\n' "$url" >>"$dir/opened"
profile="$(mktemp -d "$dir/profile.XXXXXX")" || exit 1
dump="$(mktemp "$dir/dumps/dom.XXXXXX")" || exit 1
program="$1"
shift
"$program" --user-data-dir="$profile" "$@" >"$dump" 2>>"$dir/browser.log" &
echo "$!" >>"$dir/browser-pids"
wait "$!"
status=$?
mv "$dump" "$dump.html"
rm -rf "$profile"
exit "$status"
WRAPPER
    chmod +x "$work/dump-dom"
    local no_sandbox=""
    # Chromium refuses to run as root with its sandbox.
    [[ $(id -u) -eq 0 ]] && no_sandbox=--no-sandbox
    use_default_browser "$work/home" "$work/dump-dom" "$(command -v chromium)" --headless $no_sandbox --disable-gpu \
        --disable-quic --no-first-run --disable-background-networking --disable-component-update --disable-sync \
        --dump-dom %u
}
