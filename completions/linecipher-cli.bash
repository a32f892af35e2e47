# bash completion for linecipher-cli: commands, options, file names after -i/--input and
# -o/--output, folders after -C, the encodings after --encoding.
_linecipher_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  case $prev in
    -i | --input | -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
    -C)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return 0
      ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "auto cp1251 utf-8" -- "$cur")
      return 0
      ;;
    --line-ends)
      mapfile -t COMPREPLY < <(compgen -W "auto lf crlf" -- "$cur")
      return 0
      ;;
  esac

  # The command is the first word that is neither an option nor an option's argument.
  local command= i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      -C | -i | --input | -o | --output | --encoding | --line-ends) ((i++)) ;;
      -*) ;;
      *)
        command=$word
        break
        ;;
    esac
  done

  local options="-C -q --quiet -h --help"
  case $command in
    '') options+=" -V --version --encoding --line-ends" ;;
    encrypt) options+=" -i --input -o --output --encoding --no-trash" ;;
    decrypt) options+=" -i --input -o --output --encoding --line-ends --no-trash" ;;
    key | fingerprint) options+=" --raw" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ -z $command || $command == help && $prev == help ]]; then
    mapfile -t COMPREPLY < <(compgen -W "encrypt decrypt key fingerprint help" -- "$cur")
  fi
  return 0
}
complete -F _linecipher_cli linecipher-cli
