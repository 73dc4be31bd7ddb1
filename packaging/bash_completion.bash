# Bash completion for the Quennet suite: MORVIX, NQ, RX, SX, KZ, showc and
# dosdrives.  Installed under each program's name in
# share/bash-completion/completions, where bash-completion finds it when a
# command line of one of them is first completed; it may also be sourced by
# hand (". bash_completion.bash").
#
# It completes what each program takes: its switches (in the case typed, as
# DOS takes them in either), the drive letters the environment gives (C:,
# and each letter whose DOSDRIVE_x setting is there), show names and host
# files.

# The drive letters of this environment, as "A:": C: (the current
# directory when DOSDRIVE_C is unset) and each one set.
_quennet_drives() {
    local letter name
    for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
        name="DOSDRIVE_$letter"
        if [[ $letter == C || -n ${!name-} ]]; then
            printf '%s:\n' "$letter"
        fi
    done
}

# Adds to COMPREPLY the words that begin with the current word, letters of
# either case taken alike.
_quennet_offer() {
    local cur=$1 word
    shift
    for word in "$@"; do
        if [[ ${word^^} == "${cur^^}"* ]]; then
            COMPREPLY+=("$word")
        fi
    done
}

# Adds the host files and folders that begin with the current word.
_quennet_files() {
    local line
    while IFS= read -r line; do
        COMPREPLY+=("$line")
    done < <(compgen -f -- "$1")
    if ((${#COMPREPLY[@]} > 0)) && type compopt >/dev/null 2>&1; then
        compopt -o filenames 2>/dev/null
    fi
}

# The shows of the current directory (drive C:), named as the player takes
# them: without .PVX.
_quennet_shows() {
    local file
    for file in *.[pP][vV][xX]; do
        [[ -f $file ]] && printf '%s\n' "${file%.*}"
    done
}

_quennet_suite() {
    local program=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} previous=""
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    local -a drives
    mapfile -t drives < <(_quennet_drives)
    local first=0
    ((COMP_CWORD == 1)) && first=1

    case $program in
        NQ)
            if [[ $cur == /* ]]; then
                _quennet_offer "$cur" /C /D /E /L /N /P /PACK /S /HELP
            elif ((first)) && [[ $cur == -* ]]; then
                _quennet_offer "$cur" --help --version
            elif ((first)); then
                _quennet_offer "$cur" "${drives[@]}"
                _quennet_files "$cur"
            fi
            ;;
        RX)
            if [[ $cur == /* ]]; then
                _quennet_offer "$cur" /A /HELP
            elif ((first)) && [[ $cur == -* ]]; then
                _quennet_offer "$cur" --help --version
            elif ((first)); then
                _quennet_offer "$cur" "${drives[@]}"
                _quennet_files "$cur"
            fi
            ;;
        SX)
            if [[ $cur == /* ]]; then
                _quennet_offer "$cur" /G /LOG /N /P /R /S /V /HELP
            elif ((first)) && [[ $cur == -* ]]; then
                _quennet_offer "$cur" --help --version
            elif ((first)); then
                _quennet_offer "$cur" "${drives[@]}"
                _quennet_files "$cur"
            fi
            ;;
        KZ)
            if [[ $cur == /* ]]; then
                _quennet_offer "$cur" /E /G /LOG /R /V /HELP
            elif ((first)) && [[ $cur == -* ]]; then
                _quennet_offer "$cur" --help --version
            elif ((first)); then
                _quennet_offer "$cur" "${drives[@]}"
            fi
            ;;
        MORVIX)
            if [[ $previous == -xlate || $previous == -mem ]]; then
                return 0  # a number follows
            elif [[ $cur == -* ]]; then
                _quennet_offer "$cur" -macros -slow -xlate -mem -snow -ega -compaq -xxx
                ((first)) && _quennet_offer "$cur" --help --version
            elif [[ $cur == */* ]]; then
                _quennet_files "$cur"
            elif ((first)); then
                local -a shows
                mapfile -t shows < <(_quennet_shows)
                _quennet_offer "$cur" "${shows[@]}"
            fi
            ;;
        showc)
            if ((first)); then
                _quennet_offer "$cur" compile dump compile-macros dump-macros --help --version
            elif ((COMP_CWORD <= 3)) && [[ ${COMP_WORDS[1]} != -* ]]; then
                _quennet_files "$cur"
            fi
            ;;
        dosdrives)
            if ((first)) && [[ $cur == -* ]]; then
                _quennet_offer "$cur" --help --version
            elif ((first)); then
                _quennet_offer "$cur" "${drives[@]}"
            fi
            ;;
    esac
    return 0
}

complete -F _quennet_suite MORVIX NQ RX SX KZ showc dosdrives
