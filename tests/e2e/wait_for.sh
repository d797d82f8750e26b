# SPDX-License-Identifier: MIT
# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; false when
# SECONDS pass first. Sourced by the end-to-end scripts.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
