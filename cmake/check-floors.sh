#!/bin/sh
# Fails when a source folder includes a folder that stands above it.
# The floors, lowest first; a folder may include itself and any floor below it.
# usage: check-floors.sh SRC_DIR
set -u
src=${1:?usage: check-floors.sh SRC_DIR}
floors="base platform config kernel tasks services widgets media screenshare settings meeting entrance home sharehelper app resources"

rank() {
    i=0
    for f in $floors; do
        [ "$f" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}

bad=0
for dir in $floors; do
    [ -d "$src/$dir" ] || continue
    own=$(rank "$dir")
    # "file:line:#include "folder/…"" for every include of a project folder
    hits=$(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' "$src/$dir" \
        --include='*.h' --include='*.cpp' 2>/dev/null) || continue
    echo "$hits" | while IFS= read -r hit; do
        target=$(echo "$hit" | sed -E 's/.*"([a-z]+)\/$/\1/')
        r=$(rank "$target")
        if [ "$r" -gt "$own" ]; then
            echo "floor check: ${hit%%:#*} ($dir) includes $target/, which stands above it"
            echo x
        fi
    done
done > "${TMPDIR:-/tmp}/floors.$$"
if grep -q '^x$' "${TMPDIR:-/tmp}/floors.$$"; then
    grep -v '^x$' "${TMPDIR:-/tmp}/floors.$$"
    bad=1
fi
rm -f "${TMPDIR:-/tmp}/floors.$$"
[ $bad = 0 ] && echo "floor check: every include goes to its own floor or one below"
exit $bad
