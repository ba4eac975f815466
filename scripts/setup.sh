# Shared set-up of ./run and ./test: installs the Debian packages that are missing, then leaves
# building to the caller. Sourced, not run. Prints nothing unless something fails.

QELVARO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QELVARO_LOG_DIR="$QELVARO_ROOT/build"
mkdir -p "$QELVARO_LOG_DIR"

QELVARO_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev libsodium-dev libbenchmark-dev
    libfreexl-dev libpq-dev postgresql python3-xlrd python3-openpyxl libxlsxwriter-dev clang libclang-rt-14-dev
    libqrencode-dev zbar-tools libquazip1-qt6-dev libssl-dev
    fonts-noto-cjk xvfb xauth sqlite3 poppler-utils
    qt6-translations-l10n desktop-file-utils cups printer-driver-cups-pdf
)

# Runs a step with its output in a log; shows the log's end and stops when the step fails.
quietly() {
    local name="$1"; shift
    local log="$QELVARO_LOG_DIR/$name.log"
    if ! "$@" >"$log" 2>&1; then
        echo "$name failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
    local missing=()
    for package in "${QELVARO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    command -v npm >/dev/null 2>&1 || missing+=(npm)
    [ ${#missing[@]} -eq 0 ] && return 0
    # A new machine has empty package lists.
    if ! compgen -G "/var/lib/apt/lists/*_Packages" >/dev/null; then
        as_root apt-get update -qq || return 1
    fi
    if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        # Stale lists name versions the mirror no longer has: refresh once and try again.
        as_root apt-get update -qq &&
            as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# configure_and_build PRESET: configures once (fetching the pinned SQLite source), then builds.
configure_and_build() {
    local preset="$1"
    if [ ! -f "$QELVARO_ROOT/build/$preset/build.ninja" ]; then
        quietly "configure-$preset" cmake -S "$QELVARO_ROOT" --preset "$preset"
    fi
    quietly "build-$preset" cmake --build "$QELVARO_ROOT/build/$preset"
}

quietly packages install_missing_packages
