#!/bin/bash
# What an installed Talox gives a user: manual pages that cover every option
# and render cleanly, bash completion, and a Debian package that carries
# exactly the installed files and runs.
#   install_test.sh man|completion|package SOURCE_DIR BUILD_DIR
set -u
what=$1 source=$2 build=$3
fail=0
failed() { echo "FAILED: $*"; fail=1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/talox-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The options a --help text names: -x, --long and /X forms.
help_options() {
    grep -oE '(^|[ ,[])(--?[A-Za-z][-A-Za-z]*|/[A-Z?](:x)?)' | sed -E 's/^[ ,[]//' | sort -u
}

case $what in
man)
    for page in talox talox-sim; do
        rendered=$(LC_ALL=C MANWIDTH=100 man -l "$build/man/$page.1" 2>"$work/err")
        [ -s "$work/err" ] && failed "man -l $page.1: $(cat "$work/err")"
        warnings=$(groff -ww -z -man "$build/man/$page.1" 2>&1)
        [ -n "$warnings" ] && failed "groff warnings in $page.1: $warnings"
        echo "$rendered" >"$work/$page.txt"
    done
    while read -r option; do
        grep -qF -- "$option" "$work/talox.txt" || failed "talox(1) does not name $option"
    done < <("$build/src/talox" --help | help_options)
    # Each talox-sim command word of its --help.
    while read -r command; do
        grep -qE -- "(^| )$command( |$)" "$work/talox-sim.txt" || failed "talox-sim(1) does not name $command"
    done < <("$build/tools/talox-sim" --help | sed -nE 's/^  ([a-z-]+( [a-z]+)?).*/\1/p' | sort -u)
    ;;
completion)
    complete_words() {
        bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"; shift
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _${1//-/_}
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
        ' _ "$source/completion/talox.bash" "$@"
    }
    check() {
        local want=$1; shift
        got=$(complete_words "$@")
        [ "$got" = "$want" ] || failed "completing '$*': got '$got', want '$want'"
    }
    check "--format= " talox --fo
    check "intel " talox -f in
    check "auto " talox -f au
    check "--save-format= --save= --strict --swap " talox --s
    check "motorola " talox --save-format=mo
    check "--watch " talox --wa
    check "motorola " talox --format=mo
    check "card " talox-sim ca
    check "PXA PXB PXC " talox-sim card fit 300 0 ""
    check "D400 DC00 " talox-sim unit add 310 window ""
    check "high low " talox-sim input gbit ""
    ;;
package)
    (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; failed "cpack"; exit 1; }
    deb=$(ls "$work"/out/talox_*.deb)
    expected="./usr/bin/talox ./usr/bin/talox-sim ./usr/share/bash-completion/completions/talox
./usr/share/bash-completion/completions/talox-sim ./usr/share/doc/talox/README.md
./usr/share/man/man1/talox-sim.1 ./usr/share/man/man1/talox.1"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
    [ "$files" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] || failed "package files: $files"
    [ "$(dpkg-deb -f "$deb" Package)" = talox ] || failed "Package field"
    dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || failed "Depends lacks the ncurses runtime: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -f "$deb" Depends | grep -q 'zlib1g' || failed "Depends lacks zlib: $(dpkg-deb -f "$deb" Depends)"
    [ -n "$(dpkg-deb -f "$deb" Version)" ] || failed "no Version"
    dpkg-deb -x "$deb" "$work/root"
    "$work/root/usr/bin/talox" --version | grep -q . || failed "talox --version from the package"
    # A batch run loads neither: the screen and the CRC open them when they start.
    needed=$(readelf -d "$work/root/usr/bin/talox" | grep NEEDED)
    case $needed in *ncurses* | *tinfo* | *libz.so*) failed "talox links what it opens at run time: $needed" ;; esac
    TALOX_SIM="$work/bench" "$work/root/usr/bin/talox-sim" show | grep -q '300' || failed "talox-sim show from the package"
    ;;
esac
[ $fail = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
