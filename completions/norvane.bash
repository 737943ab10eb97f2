# bash completion for norvane                                   -*- shell-script -*-
# Installed as share/bash-completion/completions/norvane; or: source completions/norvane.bash

# Options that take a value, and switches, which never take the next argument.
_norvane_valued=(token cert key endpoint log-level module-flags modules config-timeout start end
  application-id device-serial metric-name time-field limit timeout device-type version phase
  timeout-hours notes output-dir project-type)
_norvane_switches=(health send-log-config list-modules pretty list-applications
  create-deployment auto-advance download-certs extract-certs help)

_norvane() {
  local cur=${COMP_WORDS[COMP_CWORD]} option="" prefix="" i=1 word name
  COMPREPLY=()

  # With "=" in COMP_WORDBREAKS (the default) bash hands over "--endpoint=lo" as the three
  # words "--endpoint" "=" "lo"; without it, as one word.
  if [[ $cur == "=" && $COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 1]}
    cur=""
  elif [[ $COMP_CWORD -ge 3 && ${COMP_WORDS[COMP_CWORD - 1]} == "=" ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == -*=* ]]; then
    option=${cur%%=*}
    prefix=$option=
    cur=${cur#*=}
  fi

  # Parsing stops at the first argument that is not an option, and after "--"; what follows
  # is never read, so nothing is offered there.
  while [[ $i -lt $COMP_CWORD ]]; do
    word=${COMP_WORDS[i]}
    [[ $word == -?* && $word != "--" ]] || return 0
    name=${word#-}
    name=${name#-}
    if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then
      ((i += 3))
    elif [[ $name != *=* && " ${_norvane_valued[*]} " == *" $name "* ]]; then
      ((i += 2))
    else
      ((i += 1))
    fi
    # The word being typed is the value of this option.
    [[ $i -gt $COMP_CWORD ]] && option=$word
  done

  if [[ -n $option ]]; then
    _norvane_value "$option" "$cur"
    [[ -n $prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
  elif [[ -z $cur || $cur == -* ]]; then
    # One dash or two mean the same; "-" followed by a letter keeps to the one-dash form.
    local dashes=--
    [[ $cur == -[!-]* ]] && dashes=-
    local names
    names=$(printf -- "$dashes%s " "${_norvane_valued[@]}" "${_norvane_switches[@]}")
    mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
  fi
  return 0
}

# Sets COMPREPLY to the values of option $1 (one or two dashes) that begin with $2.
_norvane_value() {
  local name=${1#-}
  name=${name#-}
  local words=""
  case $name in
    endpoint) words="logs events metrics device-types artifact-versions" ;;
    time-field) words="_time inserted_at" ;;
    project-type) words="python embedded all" ;;
    log-level) words="DEBUG INFO WARNING ERROR CRITICAL" ;;
    cert | key)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$2")  # names may hold blanks
      return
      ;;
    output-dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$2")
      return
      ;;
    *)
      [[ " ${_norvane_switches[*]} " == *" $name "* ]] && words="true false"
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$2")
}

complete -F _norvane norvane
