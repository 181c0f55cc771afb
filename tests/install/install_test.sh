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

# need TOOL PACKAGE...: the tools (commands, or files by absolute path) this
# check uses, each with the package that holds it; a missing one fails the check by name (make test installs them
# all), or skips it with TALOX_ALLOW_SKIP=1.
need() {
    local missing=""
    while [ $# -gt 0 ]; do
        case $1 in
        /*) [ -e "$1" ] ;;
        *) command -v "$1" >/dev/null ;;
        esac || missing="$missing $1 (package $2)"
        shift 2
    done
    [ -z "$missing" ] && return
    if [ "${TALOX_ALLOW_SKIP:-}" = 1 ]; then
        echo "SKIPPED: not installed:$missing"
        exit 77
    fi
    echo "FAILED: not installed:$missing; make test installs them, or set TALOX_ALLOW_SKIP=1 to skip the tests that need them"
    echo "0 passed, 1 failed"
    exit 1
}
version=$("$build/src/talox" --version | awk '{print $2}')

# The options a --help text names: -x, --long and /X forms.
help_options() {
    grep -oE '(^|[ ,[])(--?[A-Za-z][-A-Za-z]*|/[A-Z?](:x)?)' | sed -E 's/^[ ,[]//' | sort -u
}

case $what in
man)
    need man man-db groff groff-base
    for page in talox talox-sim; do
        # The compressed page, as installed.
        rendered=$(LC_ALL=C MANWIDTH=100 man -l "$build/man/$page.1.gz" 2>"$work/err")
        [ -s "$work/err" ] && failed "man -l $page.1.gz: $(cat "$work/err")"
        warnings=$(groff -ww -z -man "$build/man/$page.1" 2>&1)
        [ -n "$warnings" ] && failed "groff warnings in $page.1: $warnings"
        echo "$rendered" >"$work/$page.txt"
        tail -n 1 "$work/$page.txt" | grep -qE "^Talox $version( |$)" ||
            failed "$page(1) does not carry version $version: $(tail -n 1 "$work/$page.txt")"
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
    need bash bash /usr/share/bash-completion/bash_completion bash-completion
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
    check "--save-format= --save= --set --set= --show-setup --strict --swap " talox --s
    check "save-program= size= slot0-mode= slot0-size= slot1-mode= slot1-size= split= swap= switch= " talox --set s
    check "none " talox --set slot1-size=n
    check "ram rom " talox --set mode=
    check "16 " talox --set=width=1
    check "motorola " talox --save-format=mo
    check "--watch " talox --wa
    check "motorola " talox --format=mo
    check "card " talox-sim ca
    check "PXA PXB PXC " talox-sim card fit 300 0 ""
    check "D400 DC00 " talox-sim unit add 310 window ""
    check "high low " talox-sim input gbit ""
    ;;
package)
    # CPack finds the programs for dpkg-shlibdeps with file; without it the
    # package would name no dependencies.
    need cpack cmake dpkg-deb dpkg dpkg-shlibdeps dpkg-dev dpkg-parsechangelog dpkg-dev file file \
        readelf binutils gzip gzip
    (cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; failed "cpack"; exit 1; }
    deb=$(ls "$work"/out/talox_*.deb)
    expected="./usr/bin/talox ./usr/bin/talox-sim ./usr/share/bash-completion/completions/talox
./usr/share/bash-completion/completions/talox-sim ./usr/share/doc/talox/README.md
./usr/share/doc/talox/changelog.gz ./usr/share/doc/talox/copyright
./usr/share/man/man1/talox-sim.1.gz ./usr/share/man/man1/talox.1.gz"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' ')
    [ "$files" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] || failed "package files: $files"
    [ "$(dpkg-deb -f "$deb" Package)" = talox ] || failed "Package field"
    dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || failed "Depends lacks the ncurses runtime: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -f "$deb" Depends | grep -q 'zlib1g' || failed "Depends lacks zlib: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -f "$deb" Depends | grep -q 'libelf1' || failed "Depends lacks libelf: $(dpkg-deb -f "$deb" Depends)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || failed "Version $(dpkg-deb -f "$deb" Version), not $version"
    dpkg-deb -x "$deb" "$work/root"
    doc=$work/root/usr/share/doc/talox
    # The changelog's latest entry is this version's.
    zcat "$doc/changelog.gz" >"$work/changelog"
    changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
    [ "$changelog_version" = "$version" ] ||
        failed "packaging/changelog: latest entry is $changelog_version, the version is $version"
    head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        failed "copyright is not in the machine-readable format: $(head -n 1 "$doc/copyright")"
    for page in talox talox-sim; do
        zcat "$work/root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"Talox $version\"" ||
            failed "the packaged $page(1) does not carry version $version"
    done
    # Debian's hardening that holds in every build: PIE, and the GOT bound and made read-only at start-up.
    readelf -h "$work/root/usr/bin/talox" | grep -q 'Type: *DYN' || failed "talox is not a PIE"
    readelf -d "$work/root/usr/bin/talox" | grep -q 'BIND_NOW' || failed "talox is not linked with -z now"
    readelf -lW "$work/root/usr/bin/talox" | grep -q 'GNU_RELRO' || failed "talox is not linked with -z relro"
    "$work/root/usr/bin/talox" --version | grep -q . || failed "talox --version from the package"
    # A batch run loads none: the screen, the CRC and the ELF reader open them when they start.
    needed=$(readelf -d "$work/root/usr/bin/talox" | grep NEEDED)
    case $needed in *ncurses* | *tinfo* | *libz.so* | *libelf*) failed "talox links what it opens at run time: $needed" ;; esac
    TALOX_SIM="$work/bench" "$work/root/usr/bin/talox-sim" show | grep -q '300' || failed "talox-sim show from the package"
    ;;
esac
[ $fail = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
