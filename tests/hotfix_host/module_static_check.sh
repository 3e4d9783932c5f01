#!/bin/sh
# The sample module against the bound surface: luacheck with the configuration generated from the
# binding registry must report nothing for module/, and must report each line of a fixture that names
# something the shell does not bind. Exit 77 (skipped) without luacheck.
set -u
root=$1
config="$root/module/.luacheckrc"
if ! command -v luacheck >/dev/null 2>&1; then
    echo "luacheck is not installed (apt-get install lua-check): skipped"
    exit 77
fi
cd "$root/module" || exit 1
if ! luacheck --config "$config" --codes --no-color .; then
    echo "module/ names something the shell does not bind (see above)"
    exit 1
fi
fixture="$root/tests/hotfix_host/fixtures/unbound_names.lua"
report=$(luacheck --config "$config" --codes --no-color --formatter plain "$fixture")
expected=$(grep -c -v '^--' "$fixture")
found=$(printf '%s\n' "$report" | grep -c '(W1[0-9][0-9])')
printf '%s\n' "$report"
if [ "$found" -ne "$expected" ]; then
    echo "expected $expected reports of unbound names in the fixture, got $found"
    exit 1
fi
echo "module/ passes; each of the fixture's $expected unbound names is reported"
