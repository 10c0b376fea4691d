#!/bin/sh
# Fails when a source folder includes a folder that stands above it.
# The floors, lowest first; a folder may include itself and any floor below it.
# usage: check-floors.sh SRC_DIR
set -u
src=${1:?usage: check-floors.sh SRC_DIR}
floors="base platform config kernel tasks services widgets media screenshare settings meeting entrance home sharehelper app resources"

cd "$src" || exit 2
# "folder/…/file:line:#include "target/…" for every include of a project folder
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' --include='*.h' --include='*.cpp' . |
    awk -v floors="$floors" '
    BEGIN { n = split(floors, list, " "); for (i = 1; i <= n; i++) rank[list[i]] = i }
    {
        file = $0; sub(/^\.\//, "", file)
        own = file; sub(/\/.*/, "", own)
        target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
        if ((own in rank) && (target in rank) && rank[target] > rank[own]) {
            where = file; sub(/:[[:space:]]*#.*/, "", where)
            printf "floor check: %s (%s) includes %s/, which stands above it\n", where, own, target
            bad = 1
        }
    }
    END {
        if (bad) exit 1
        print "floor check: every include goes to its own floor or one below"
    }'
