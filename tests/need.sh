# need COMMAND-OR-FILE PACKAGE ...: installs, from Debian's packages, the
# package of each command or file that is missing. Sourced by the scripts
# that build and test (CI and fresh machines run them as root).
need() {
    local missing=()
    while [ $# -gt 1 ]; do
        [ -e "$1" ] || command -v "$1" > /dev/null 2>&1 || missing+=("$2")
        shift 2
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$0: installing ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null
}
