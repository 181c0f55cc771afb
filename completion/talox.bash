# bash completion for talox and talox-sim

_talox() {
    local cur prev
    _init_completion -n = || return
    case $prev in
        -f)
            COMPREPLY=($(compgen -W "binary intel motorola external elf auto" -- "$cur"))
            return ;;
        -L | --from | --to | --fill)
            return ;;
        --save-format)
            COMPREPLY=($(compgen -W "binary intel motorola external" -- "$cur"))
            return ;;
        --set)
            _talox_setting "$cur"
            return ;;
    esac
    case $cur in
        --format=*)
            COMPREPLY=($(compgen -W "binary intel motorola external elf auto" -- "${cur#--format=}"))
            return ;;
        --save-format=*)
            COMPREPLY=($(compgen -W "binary intel motorola external" -- "${cur#--save-format=}"))
            return ;;
        --set=*)
            _talox_setting "${cur#--set=}"
            return ;;
        --save=* | --compare=*)
            cur=${cur#*=}
            _filedir
            return ;;
        --load-address=* | --from=* | --to=* | --fill=* | --reset=* | --poke=* | --dump=*)
            return ;;
        -*)
            COMPREPLY=($(compgen -W "-L --load-address= -f --format= -b --mono -r --remain -q --quiet --no-mouse --mouse=on --mouse=off -h --help --version --
                --fill= --compare= --save= --from= --to= --save-format= --swap --crc --reset --reset= --report
                --watch --strict --merge --poke= --dump --dump= --set --set= --show-setup" -- "$cur"))
            [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
            return ;;
    esac
    _filedir
}
complete -F _talox talox

# A --set NAME=VALUE: the names, then the values a name takes.
_talox_setting() {
    local word=$1 name value
    if [[ $word != *=* ]]; then
        COMPREPLY=($(compgen -S = -W "bases width size slot0-size slot1-size mode slot0-mode slot1-mode split swap blank-fill
            blank-value verify-load verify-save reset-line reset-hold load-program save-program switch
            format" -- "$word"))
        compopt -o nospace 2>/dev/null
        return
    fi
    name=${word%%=*} value=${word#*=}
    local values=""
    case $name in
        bases) values="300 310 320 330" ;;
        width) values="8 16" ;;
        size) values="2 4 8 16 32 64 128 256 512 1024 2048 4096 8192" ;;
        slot0-size | slot1-size) values="none 2 4 8 16 32 64 128 256 512 1024 2048 4096 8192" ;;
        mode | slot0-mode | slot1-mode) values="rom ram" ;;
        split) values="none auto" ;;
        swap | blank-fill | verify-load | verify-save) values="on off" ;;
        reset-line) values="low high none" ;;
        format) values="binary intel motorola external" ;;
        load-program | save-program)
            cur=$value
            _filedir
            return ;;
    esac
    COMPREPLY=($(compgen -W "$values" -- "$value"))
}

_talox_sim() {
    local cur prev words cword
    _init_completion || return
    local bases="300 310 320 330"
    case $cword in
        1)
            COMPREPLY=($(compgen -W "show unit card input fault power-cycle dump --help" -- "$cur"))
            return ;;
    esac
    local command=${words[1]} sub=${words[2]-}
    case $command in
        unit)
            if ((cword == 2)); then
                COMPREPLY=($(compgen -W "add set remove" -- "$cur"))
            elif ((cword == 3)); then
                COMPREPLY=($(compgen -W "$bases" -- "$cur"))
            else
                case $prev in
                    window) COMPREPLY=($(compgen -W "D400 DC00" -- "$cur")) ;;
                    doubler) COMPREPLY=($(compgen -W "yes no" -- "$cur")) ;;
                    *) [[ $sub != remove ]] && COMPREPLY=($(compgen -W "window doubler" -- "$cur")) ;;
                esac
            fi ;;
        card)
            case $cword in
                2) COMPREPLY=($(compgen -W "fit remove" -- "$cur")) ;;
                3) COMPREPLY=($(compgen -W "$bases" -- "$cur")) ;;
                4) COMPREPLY=($(compgen -W "0 1" -- "$cur")) ;;
                5) [[ $sub == fit ]] && COMPREPLY=($(compgen -W "PXA PXB PXC" -- "$cur")) ;;
            esac ;;
        input)
            case $cword in
                2) COMPREPLY=($(compgen -W "gbit user" -- "$cur")) ;;
                3) [[ $sub == gbit ]] && COMPREPLY=($(compgen -W "high low" -- "$cur"))
                   [[ $sub == user ]] && COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
            esac ;;
        fault)
            case $cword in
                2) COMPREPLY=($(compgen -W "add clear" -- "$cur")) ;;
                3) COMPREPLY=($(compgen -W "$bases" -- "$cur")) ;;
                4) COMPREPLY=($(compgen -W "0 1" -- "$cur")) ;;
            esac ;;
        power-cycle)
            ((cword == 2)) && COMPREPLY=($(compgen -W "$bases" -- "$cur")) ;;
        dump)
            if [[ $prev == --raw ]]; then
                _filedir
            else
                COMPREPLY=($(compgen -W "--raw" -- "$cur"))
            fi ;;
    esac
}
complete -F _talox_sim talox-sim
