#!/usr/bin/env bash
# The shell completions of bvsave-cli against the program itself: every command and
# every long option its --help names is completed by the bash, zsh and fish scripts,
# and each script gives the expected candidates for a few command lines.
#
#   check_completions.sh <bvsave-cli> <folder of the completion scripts>
set -euo pipefail
program=$1
folder=$2
bash_script=$folder/bvsave-cli.bash
zsh_script=$folder/_bvsave-cli
fish_script=$folder/bvsave-cli.fish
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for shell in zsh fish; do
  command -v "$shell" >/dev/null || { echo "FAIL: $shell is not installed (scripts/install-deps)"; exit 1; }
done

# The commands, from the lines under "Subcommands:" of the program's help.
commands=$("$program" --help | awk '/^Subcommands:/ { on = 1; next } on && NF == 0 { on = 0 } on { print $1 }')
[ -n "$commands" ] || fail "no commands in bvsave-cli --help"
for command in $commands; do
  grep -qw -- "$command" <<<"$(grep '^  local commands=' "$bash_script")" || fail "bash lacks the command $command"
  grep -q -- "'$command:" "$zsh_script" || fail "zsh lacks the command $command"
  grep -q -- "-a $command " "$fish_script" || fail "fish lacks the command $command"
  # Every long option of the command, from its own help.
  for option in $("$program" "$command" --help | grep -oE '^  (-[a-z],)?--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+'); do
    [ "$option" = --help ] && continue
    grep -q -- "$option\b" "$bash_script" || fail "bash lacks $command $option"
    # "--x[", "{…,--x}", or "--x=-[" for an option whose argument is optional.
    grep -qE -- "$option(=-)?(\[|\})" "$zsh_script" || fail "zsh lacks $command $option"
    grep -E -- "__fish_seen_subcommand_from [a-z ]*\b$command\b.*-l ${option#--}( |$)" "$fish_script" \
      >/dev/null || fail "fish lacks $command $option"
  done
done

# bash: the candidates for a few command lines, as the completion function gives them.
bash_candidates() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _bvsave_cli
    printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_script" "$@"
}
expect() {
  local shell=$1 wanted=$2 got=$3
  grep -qx -- "$wanted" <<<"$got" || fail "$shell: '$wanted' not offered for ${*:4}; got: $(tr '\n' ' ' <<<"$got")"
}
expect bash get "$(bash_candidates bvsave-cli g)" "bvsave-cli g"
expect bash history "$(bash_candidates bvsave-cli h)" "bvsave-cli h"
expect bash --skip-saved "$(bash_candidates bvsave-cli get --sk)" "bvsave-cli get --sk"
expect bash --no-wait "$(bash_candidates bvsave-cli list --no)" "bvsave-cli list --no"
expect bash avc "$(bash_candidates bvsave-cli get --codec a)" "bvsave-cli get --codec a"
[ -z "$(bash_candidates bvsave-cli list --sk)" ] || fail "bash offers get's --skip-saved to list"

# fish: its own completion engine, without the user's configuration.
fish_candidates() {
  fish --no-config -c "source '$fish_script'; complete -C '$1'" | cut -f1
}
expect fish get "$(fish_candidates 'bvsave-cli ')" "bvsave-cli"
expect fish --skip-saved "$(fish_candidates 'bvsave-cli get --sk')" "bvsave-cli get --sk"
expect fish --collection "$(fish_candidates 'bvsave-cli list --co')" "bvsave-cli list --co"
expect fish hevc "$(fish_candidates 'bvsave-cli get --codec ')" "bvsave-cli get --codec"

# zsh: the script parses (its candidates need a line editor to be shown).
zsh -n "$zsh_script" || fail "zsh cannot parse $zsh_script"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "completions ok"
