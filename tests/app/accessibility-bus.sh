# Sourced by the tests that read the window through a private accessibility bus.

# Prints the path of the accessibility bus launcher (at-spi2-core), or nothing where it is missing.
atspi_bus_launcher() {
    local candidate
    for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
        /usr/lib/at-spi-bus-launcher; do
        [[ -x $candidate ]] && { echo "$candidate"; return 0; }
    done
    return 0
}

# require_tools [MISSING...]: with anything missing, says what and exits 77 (skipped), or 1 under
# CI=true, where nothing may skip.
require_tools() {
    [[ $# -eq 0 ]] && return 0
    echo "missing: $*; scripts/deps installs them"
    [[ ${CI:-} == true ]] && exit 1
    exit 77
}
