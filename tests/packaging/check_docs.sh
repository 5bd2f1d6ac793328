#!/usr/bin/env bash
# Checks the generated man page and shell completions against the program:
# every option that `--help` lists (for kel and each subcommand) and every
# rule code is in each of them, the man page renders without warnings and
# names the version, and each shell completes options, option values and
# rule codes (zsh and fish only where they are installed).
#
# Usage: check_docs.sh KEL_BINARY GENERATED_DIR
set -u
kel=$(realpath "$1")
dir=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ------------------------------------------------ the same options everywhere
help_options() { "$kel" "$@" --help | grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u; }
commands=$(grep -P '^command\t' "$dir/kel.bash" | cut -f2)
man_text=$(MANWIDTH=200 man -l "$dir/kel.1.gz" 2>/dev/null)
for command in - $commands; do
    # `kel help --help` is the help of kel itself.
    [[ $command == help ]] && continue
    if [[ $command == - ]]; then args=(); else args=("$command"); fi
    expected=$(help_options "${args[@]}")
    [[ -n $expected ]] || fail "no options in the help of '${args[*]}'"
    for file in kel.bash _kel; do
        listed=$(grep -P "^option\t$command\t" "$dir/$file" | cut -f3 | tr ' ' '\n' | grep -- '^--' | sort -u)
        [[ $listed == "$expected" ]] || fail "$file lists other options for '${args[*]}': $(echo $listed) vs $(echo $expected)"
    done
    listed=$(grep -P "^#@ option\t$command\t" "$dir/kel.fish" | cut -f3 | tr ' ' '\n' | grep -- '^--' | sort -u)
    [[ $listed == "$expected" ]] || fail "kel.fish lists other options for '${args[*]}'"
    for option in $expected; do
        grep -qF -- "$option" <<<"$man_text" || fail "man page lacks $option"
    done
    [[ $command == - ]] || grep -qE "^ +kel $command" <<<"$man_text" || fail "man page lacks the command $command"
done
codes=$("$kel" docs | grep -oE '^KEL[A-Z][0-9]+')
[[ $(wc -w <<<"$codes") -ge 21 ]] || fail "kel docs lists too few codes"
for code in $codes; do
    grep -qE "^ +$code " <<<"$man_text" || fail "man page RULES lacks $code"
    grep -qP "^rule\t$code\t" "$dir/kel.bash" || fail "completions lack $code"
done
for section in SYNOPSIS OPTIONS COMMANDS "EXIT STATUS" CONFIGURATION "SUPPRESSION COMMENTS" RULES; do
    grep -qx "$section" <<<"$man_text" || fail "man page lacks the section $section"
done
version=$("$kel" --version)
grep -qF "$version" <<<"$man_text" || fail "man page does not name '$version'"
warnings=$(MANWIDTH=80 man --warnings -l "$dir/kel.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man page warnings: $warnings"

# ------------------------------------------------ what each shell completes
# Each case: the words typed (the last one being completed) | candidates
# that must be offered (space-separated) | candidates that must not be.
cases=(
    "kel --sel|--select|--fix"
    "kel --select KELF0|KELF01 KELF05|KELN01"
    "kel --select KELF01,KELN0|KELF01,KELN01 KELF01,KELN04|KELN01"
    "kel --ignore |KELD01 KELT04 ALL|"
    "kel --fix --extend-select KELS|KELS01 KELS02|"
    "kel d|docs|"
    "kel docs KELT|KELT01 KELT04|ALL"
    "kel docs --|--help|--fix"
    "kel help |docs|"
    "kel --module-line-limit |||KELD01 docs"
)
# Every option declared with a list of choices completes those choices.
while IFS=$'\t' read -r _ command names _ choices _; do
    [[ $command == - ]] || continue
    cases+=("kel ${names##* } |$choices|KELD01")
done < <(grep -P '^option\t[^\t]*\t[^\t]*\tchoices\t' "$dir/kel.bash")

check_case() { # shell offered-text case
    local shell=$1 offered=$2 words want unwanted item
    IFS='|' read -r words want unwanted <<<"$3"
    for item in $want; do
        grep -qxF -- "$item" <<<"$offered" || fail "$shell: '$words' does not offer $item (offered: $(echo $offered))"
    done
    for item in $unwanted; do
        ! grep -qxF -- "$item" <<<"$offered" || fail "$shell: '$words' offers $item"
    done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

for case_text in "${cases[@]}"; do
    words=${case_text%%|*}
    offered=$(bash -c 'source "$1"; shift; read -ra COMP_WORDS <<<"$1"; [[ $1 == *" " ]] && COMP_WORDS+=("");
                       COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kel; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$dir/kel.bash" "$words")
    check_case bash "$offered" "$case_text"
done

if command -v fish >/dev/null; then
    fish -n "$dir/kel.fish" || fail "kel.fish does not parse"
    for case_text in "${cases[@]}"; do
        words=${case_text%%|*}
        offered=$(fish -c 'source $argv[1]; complete -C"$argv[2]"' "$dir/kel.fish" "$words" | cut -f1)
        check_case fish "$offered" "$case_text"
    done
else
    echo "fish not installed: its completions only checked for their table"
fi

if command -v zsh >/dev/null; then
    zsh -n "$dir/_kel" || fail "_kel does not parse"
    # The completion system's builtins stand in as functions that print what
    # they would offer, so that the logic of _kel runs outside a prompt.
    for case_text in "${cases[@]}"; do
        words=${case_text%%|*}
        offered=$(zsh -f -c '
            compset() { [[ $1 == -P && $PREFIX == ${~2} ]] && PREFIX=${PREFIX##${~2}}; IPREFIX=$match; return 0 }
            _describe() { shift 2; local name=$2; local item; for item in ${(P)name}; do print -r -- "$KEL_PREFIX${item%%:*}"; done }
            compadd() { [[ $1 == -a ]] && print -rl -- ${(P)2} }
            _files() { print -r -- FILES }
            _message() { : }
            source_file=$1; words=(${(s: :)2}); [[ $2 == *" " ]] && words+=("")
            CURRENT=${#words}; PREFIX=$words[CURRENT]
            KEL_PREFIX=""; [[ $PREFIX == *,* ]] && KEL_PREFIX=${PREFIX%,*},
            [[ $PREFIX == --*=* ]] && KEL_PREFIX=${PREFIX%%=*}=
            eval "$(sed "\$d" $source_file)"
            _kel' _ "$dir/_kel" "$words")
        # The stand-ins offer everything; keep what the typed word starts.
        last=${words##* }
        offered=$(grep -F -- "$last" <<<"$offered" | awk -v p="$last" 'index($0, p) == 1')
        check_case zsh "$offered" "$case_text"
    done
else
    echo "zsh not installed: its completions only checked for their table"
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "man page and completions agree with kel"
