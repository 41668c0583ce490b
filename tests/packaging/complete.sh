# Runs the installed bash completion of dravik-cli on one command line (the last word is the
# one being completed) and prints the offered words, sorted, on one line.
#   bash complete.sh COMPLETION_FILE "dravik-cli extract "
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2
read -ra COMP_WORDS <<<"$line"
[[ $line == *" " ]] && COMP_WORDS+=("")
COMP_LINE=$line COMP_POINT=${#line} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_dravik_cli dravik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
