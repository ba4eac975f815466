#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a bounded time on a copy of
# its seed corpus in fuzz/corpus/<target>/. Fails when a target finds a crash, a hang, a leak or a
# sanitizer report; the input is kept in build/fuzz/findings/. Without a working clang/libFuzzer it
# says that fuzzing is skipped and succeeds.
#
#   scripts/fuzz.sh [seconds per target] [target ...]     (default: 30 seconds, every target)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-${QELVARO_FUZZ_SECONDS:-30}}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_capitals fuzz_ini fuzz_template fuzz_expression fuzz_guest_import)

build="$root/build/fuzz"
mkdir -p "$build"
probe_dir="$(mktemp -d)"
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
    >"$probe_dir/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
    ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" >/dev/null 2>&1 ||
    ! "$probe_dir/probe" -runs=1 >/dev/null 2>&1; then
    echo "fuzzing skipped: clang++ with libFuzzer is not available"
    exit 0
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
    if ! cmake -S "$root" --preset fuzz "${launcher[@]}" >"$build/configure.log" 2>&1; then
        tail -n 40 "$build/configure.log" >&2
        exit 1
    fi
fi
if ! nice cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1; then
    tail -n 40 "$build/build.log" >&2
    exit 1
fi

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
findings="$build/findings"
mkdir -p "$findings"
failed=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp -r "$root/fuzz/corpus/$target/." "$corpus/"
    log="$build/$target.log"
    # -timeout: one input running longer is a hang; -rss_limit_mb: memory a desk PC has to spare.
    if (cd "$build" && "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/$target-" "$corpus" >"$log" 2>&1); then
        echo "$target: $(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#') inputs in ${seconds}s, no finding"
    else
        echo "$target: FOUND A FAULT; the input is in $findings, the end of $log:" >&2
        grep -vE '^(#|INFO|\s+NEW_FUNC)' "$log" | tail -n 40 >&2
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
