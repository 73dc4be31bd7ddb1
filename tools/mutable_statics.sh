#!/bin/sh
# Lists the mutable variables at file scope or static in a function of the
# production code: the objects the compiler put in writable data (.data,
# .bss, not .data.rel.ro), from the object files of a build.  Each one
# left should be one the programs' own design names or one its folder's
# README lists with its reason.  A const object that is initialised at run
# time (a function's static table of non-literal type) shows too.
#
#   tools/mutable_statics.sh [BUILD]   (default: build)
set -e
cd "${1:-build}"
find comment_tool disk_wiper file_wiper platform player recovery_tool utillib tools -name '*.o' \
    -not -path '*_layers.dir*' | sort | while read -r o; do
    objdump -t -C "$o" | awk -v f="$o" '
        $0 ~ /[ \t]O[ \t]/ && ($4 ~ /^\.(data|bss)/) && $4 !~ /^\.data\.rel\.ro/ {
            name = $0; sub(/^[^\t]*\t[0-9a-f]+[ \t]+(\.hidden[ \t]+)?/, "", name)
            sub(/CMakeFiles\/[^\/]*\.dir\//, "", f); sub(/\.o$/, "", f)
            print f ": " name
        }'
done | grep -v -E 'DW\.ref|__digits|_S_ti\(\)::__tag|guard variable|piecewise_construct'
