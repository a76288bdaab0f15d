#!/usr/bin/env bash
# Fails unless two GoogleTest programs list the same tests for a filter, and says which differ:
#   same-test-list.sh <filter> <program> <other program>
set -uo pipefail
filter=$1 program=$2 other=$3

list()
{
    "$1" --gtest_list_tests "--gtest_filter=$filter" | sed 's/  *#.*//'
}

if ! expected=$(list "$program") || ! actual=$(list "$other"); then
    echo "same-test-list: could not list the tests of $program and $other"
    exit 1
fi
[ -n "$expected" ] || { echo "same-test-list: $program has no test for $filter"; exit 1; }
if [ "$expected" != "$actual" ]; then
    echo "same-test-list: $other does not list the same tests as $program for $filter:"
    diff <(echo "$expected") <(echo "$actual")
    exit 1
fi
echo "same-test-list: $(grep -c '^ ' <<<"$expected") tests in both"
