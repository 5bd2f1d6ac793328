#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs them.
#
# Usage: scripts/fuzz.sh [options] [TARGET...]
#   --seconds N      run each target for N seconds (default: $FUZZ_SECONDS or 30)
#   --runs N         run each target for N inputs from a fixed random seed
#                    (repeatable: the same binary and seeds give the same
#                    inputs), stopping early after --seconds at the latest
#   --build-dir DIR  where the fuzz project is built (default: build-fuzz)
#   --corpus-dir DIR where the corpora grow (default: BUILD_DIR/corpus)
#   --build-only     configure and build, run nothing
#   --seeds-only     write the seeds of empty corpora and print how many
#                    each target starts from; build and run nothing
#   --no-build       run what BUILD_DIR already holds
#   --serial         run the targets one after another (default: all at once)
# TARGET is one of: tokenizer parser check fix suppression glob config cli
# (default: all of them).
#
# Each target starts from seeds (the test fixtures, a sample of the Python
# standard library when a Python is found, handwritten inputs) and replays
# fuzz/regressions/<target>/ on every run. A crash, leak, timeout or
# violated property is saved as BUILD_DIR/crashes/<target>-*; the script
# then exits with status 1. Exits with 77 when clang++ cannot build a fuzz
# target on this machine. Before running, it prints how many seeds each
# target starts from.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
runs=
build_dir=$root/build-fuzz
corpus_dir=
build_only=0
seeds_only=0
no_build=0
serial=0
all_targets=(tokenizer parser check fix suppression glob config cli)
targets=()

while (($#)); do
    case $1 in
        --seconds) seconds=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --build-dir) build_dir=$2; shift 2 ;;
        --corpus-dir) corpus_dir=$2; shift 2 ;;
        --build-only) build_only=1; shift ;;
        --seeds-only) seeds_only=1; shift ;;
        --no-build) no_build=1; shift ;;
        --serial) serial=1; shift ;;
        -h|--help) sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
        *)
            if [[ " ${all_targets[*]} " != *" $1 "* ]]; then
                echo "fuzz.sh: unknown target $1 (one of: ${all_targets[*]})" >&2
                exit 2
            fi
            targets+=("$1"); shift ;;
    esac
done
((${#targets[@]})) || targets=("${all_targets[@]}")
[[ $build_dir = /* ]] || build_dir=$PWD/$build_dir
corpus_dir=${corpus_dir:-$build_dir/corpus}
crash_dir=$build_dir/crashes
log_dir=$build_dir/logs

# ---------------------------------------------------------------- build
# Seeding needs no fuzz build.
if ((!seeds_only)); then
    clangxx=${CLANGXX:-$(command -v clang++ || true)}
    if [[ -z $clangxx ]]; then
        echo "fuzz.sh: clang++ not found; install clang (KEL_WITH_FUZZ=1 scripts/install-deps.sh)" >&2
        exit 77
    fi
    probe=$(mktemp -d)
    trap 'rm -rf "$probe"' EXIT
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' \
        >"$probe/probe.cpp"
    if ! "$clangxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/err"; then
        echo "fuzz.sh: $clangxx cannot link a libFuzzer target (install libclang-rt-dev):" >&2
        cat "$probe/err" >&2
        exit 77
    fi

    if ((!no_build)); then
        generator=()
        command -v ninja >/dev/null && generator=(-G Ninja)
        if [[ ! -f $build_dir/CMakeCache.txt ]]; then
            cmake -S "$root/fuzz" -B "$build_dir" "${generator[@]}" -DCMAKE_CXX_COMPILER="$clangxx" >/dev/null
        fi
        cmake --build "$build_dir" -j "$(nproc)" >"$probe/build.log" 2>&1 || {
            cat "$probe/build.log" >&2
            exit 1
        }
    fi
fi
((build_only)) && { echo "fuzz targets built in $build_dir"; exit 0; }

# ---------------------------------------------------------------- seeds
stdlib=
for python in "${PYTHON:-}" python3; do
    [[ -n $python ]] && command -v "$python" >/dev/null || continue
    stdlib=$("$python" -c "import sysconfig; print(sysconfig.get_paths()['stdlib'])" 2>/dev/null) && break
done

# Python sources small enough to mutate quickly: the fixtures and every
# 12th module of the standard library.
python_seeds() {
    find "$root/tests" "$root/examples" -name '*.py' -size -64k -type f 2>/dev/null
    if [[ -n $stdlib && -d $stdlib ]]; then
        find "$stdlib" -name '*.py' -size -32k -type f -not -path '*/site-packages/*' 2>/dev/null \
            | LC_ALL=C sort | awk 'NR % 12 == 0'
    fi
}

# seed DIR NAME BYTES...: writes one seed file (printf format).
seed() {
    local dir=$1 name=$2
    shift 2
    # shellcheck disable=SC2059
    printf -- "$@" >"$dir/$name"
}

make_seeds() { # target dir
    local target=$1 dir=$2 n=0 file
    case $target in
        tokenizer|parser|fix)
            while IFS= read -r file; do
                cp "$file" "$dir/seed-$n.py"
                n=$((n + 1))
            done < <(python_seeds) ;;
        check)
            # The first byte picks the path and the line limits.
            while IFS= read -r file; do
                { printf "\\x$(printf %02x $((n % 256)))"; cat "$file"; } >"$dir/seed-$n.py"
                n=$((n + 1))
            done < <(python_seeds) ;;
        suppression)
            while IFS= read -r file; do
                # The counter moves in this shell: an expansion in the
                # redirection of a pipeline stage would happen in a subshell.
                grep -h -o '#.*' "$file" | head -40 >"$dir/seed-$n" || true
                n=$((n + 1))
            done < <(python_seeds | head -200)
            seed "$dir" directives '# nokel\n#nokel: KELF01,KELN03\n## NOKEL\n# kel: noqa\n# kel:noqa: KELS01 kelf02\n# nokelx\n# kel: something\n# nokel:\t, ,\n' ;;
        glob)
            local line
            while IFS= read -r line; do
                seed "$dir" "seed-$n" '%s' "$line"
                n=$((n + 1))
            done <<'EOF'
build/**
tests/**
conftest.py
*_pb2.py
a/**/b.py
[!ab].py
[]x].py
{foo,bar}.py
{a,{b,c}}.py
\*.py
(a|b)+.py
/abs/**/x.py
[a-c]x
EOF
            seed "$dir" with-paths 'build/**\0w\0/w/build/x/y.py'
            seed "$dir" with-relative 'src/*.py\0w/sub\0src/a/b.py'
            seed "$dir" with-unicode '\xc3\xa9?.py\0w\0/q/\xc3\xa9\xc3\xa9.py' ;;
        config)
            while IFS= read -r file; do
                local flag=0
                [[ $(basename "$file") == pyproject.toml ]] && flag=1
                { printf "\\x0$flag"; cat "$file"; } >"$dir/seed-$n.toml"
                n=$((n + 1))
            done < <(find "$root/tests" "$root/examples" -name '*.toml' -type f 2>/dev/null)
            seed "$dir" full '\x00select = ["KELD", "ALL"]\nignore = ["KELF0"]\nexclude = ["build/**", "{a,b}/*.py"]\naction-verbs = ["frob"]\nmodule-line-limit = 300\ntest-module-line-limit = +0\n[per-file-ignores]\n"tests/**" = ["KELT"]\n"conftest.py" = ["ALL"]\n'
            seed "$dir" pyproject '\x01[project]\nname = "x"\n[tool.black]\nline-length = 1\n[tool.kel]\nselect = []\n[tool.kel.per-file-ignores]\n"*.py" = ["KELS01"]\n' ;;
        cli)
            while IFS= read -r file; do
                tr '\n' '\0' <"$file" >"$dir/seed-$n"
                n=$((n + 1))
            done < <(find "$root/tests/cli/cases" -name args -type f 2>/dev/null)
            seed "$dir" docs 'docs\0KELF01,kelf02,,KELX99'
            seed "$dir" limits '--module-line-limit\0+18446744073709551615\0--test-module-line-limit=0\0--fix\0src'
            seed "$dir" help 'help\0docs' ;;
    esac
}

# ---------------------------------------------------------------- run
mkdir -p "$crash_dir" "$log_dir"
dict_for() {
    case $1 in
        tokenizer|parser|check|fix) echo "$root/fuzz/python.dict" ;;
        config) echo "$root/fuzz/toml.dict" ;;
        *) echo "" ;;
    esac
}

run_target() { # target
    local target=$1 corpus=$corpus_dir/$1 dict
    local inputs=("$corpus")
    [[ -d $root/fuzz/regressions/$target ]] && inputs+=("$root/fuzz/regressions/$target")
    local options=(
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536
        -print_final_stats=1 -artifact_prefix="$crash_dir/$target-"
    )
    [[ -n $runs ]] && options+=(-runs="$runs" -seed=1)
    dict=$(dict_for "$target")
    [[ -n $dict && -f $dict ]] && options+=(-dict="$dict")
    # The command-line parser prints help and usage errors; keep them out
    # of the log.
    [[ $target == cli ]] && options+=(-close_fd_mask=3)
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
        "$build_dir/fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log_dir/$target.log" 2>&1
}

summary() { # target status
    local log=$log_dir/$1.log done_line execs
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    [[ -n $done_line ]] || done_line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' || true)
    local cov ft corp
    cov=$(grep -o 'cov: [0-9]*' <<<"$done_line" | awk '{print $2}' || true)
    ft=$(grep -o 'ft: [0-9]*' <<<"$done_line" | awk '{print $2}' || true)
    corp=$(grep -o 'corp: [0-9]*' <<<"$done_line" | awk '{print $2}' || true)
    local verdict=ok
    (($2 == 0)) || verdict="FAILED (see $log)"
    printf '%-12s execs=%-10s cov=%-6s ft=%-7s corpus=%-6s %s\n' "$1" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
        "${corp:-?}" "$verdict"
}

# Each empty corpus is seeded, in this shell, before any target runs.
for t in "${targets[@]}"; do
    corpus=$corpus_dir/$t
    mkdir -p "$corpus"
    [[ -n $(ls -A "$corpus") ]] || make_seeds "$t" "$corpus"
    seeds=$(find "$corpus" -type f | wc -l)
    regressions=0
    [[ -d $root/fuzz/regressions/$t ]] && regressions=$(find "$root/fuzz/regressions/$t" -type f | wc -l)
    printf '%-12s starts from %d seeds in %s (and replays %d regression inputs)\n' "$t" "$seeds" "$corpus" \
        "$regressions"
done
((seeds_only)) && exit 0

echo "fuzzing ${targets[*]} for ${seconds}s each (logs in $log_dir)"
declare -A status
if ((serial)); then
    for t in "${targets[@]}"; do
        if run_target "$t"; then status[$t]=0; else status[$t]=$?; fi
    done
else
    declare -A pids
    for t in "${targets[@]}"; do
        run_target "$t" &
        pids[$t]=$!
    done
    for t in "${targets[@]}"; do
        if wait "${pids[$t]}"; then status[$t]=0; else status[$t]=$?; fi
    done
fi

failed=0
for t in "${targets[@]}"; do
    summary "$t" "${status[$t]}"
    ((status[$t] == 0)) || failed=1
done
exit $failed
