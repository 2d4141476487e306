# bash completion for bvsave-cli                              -*- shell-script -*-
# Installed as /usr/share/bash-completion/completions/bvsave-cli.

_bvsave_cli() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="info get list history av2bv login logout whoami"
  local command="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    case $prev in
      --proxy | --mirror | --max-rate) return ;;
    esac
    COMPREPLY=($(compgen -W "$commands -h --help --proxy --mirror --max-rate" -- "$cur"))
    return
  fi

  local batch="--limit --since --until --collection --no-wait"
  local options
  case $command in
    info) options="--json" ;;
    get)
      case $prev in
        --codec) COMPREPLY=($(compgen -W "hevc avc av1" -- "$cur")); return ;;
        -o | --output) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --quality | --connections | --part | --limit | --since | --until) return ;;
      esac
      options="--quality --codec -o --output --connections --part --all-parts --all-episodes
        --overwrite -q --quiet --skip-saved --subtitles --ai-subtitles --danmaku --cover
        --embed-cover --metadata --audio-only --hi-res --all-qualities $batch"
      ;;
    list)
      case $prev in
        --limit | --since | --until) return ;;
      esac
      options="--json $batch"
      ;;
    history)
      [[ $prev == --limit ]] && return
      options="--json --limit"
      ;;
    *) options="" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options -h --help" -- "$cur"))
  fi
}
complete -F _bvsave_cli bvsave-cli
