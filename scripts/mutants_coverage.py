#!/usr/bin/env python3
"""The coverage map of scripts/mutants.sh: which suites execute each line of the product.

  mutants_coverage.py lines GCOV BUILD   the product's lines that gcov found in BUILD's .gcda
                                         files, one a line: file, line, 1 when executed else 0
  mutants_coverage.py merge RAW          the map from RAW, whose lines are a test's name, its
                                         milliseconds, then what `lines` printed for it: one line of
                                         the product a line, file, line, and the tests that
                                         executed it, quickest first, apart by tabs (a name may
                                         hold spaces: a parameterised case's does) (none for
                                         a line that gcov counts and no test ran)
  mutants_coverage.py times RAW          each test's name and its milliseconds in RAW
A line that gcov does not count (a declaration, a table's row, a brace) is not in the map.
"""
import json
import os
import re
import subprocess
import sys

PRODUCT = re.compile(r"(?:^|[/\\])((?:console|pipe)[/\\][^/\\]+)$")


def lines(gcov, build):
    counted = {}
    found = []
    build = os.path.abspath(build)
    for folder, _, names in os.walk(build):
        found.extend(os.path.join(folder, name) for name in names if name.endswith(".gcda"))
    # A few at a time, as one call on them all may pass the command line's limit.
    for start in range(0, len(found), 50):
        text = subprocess.run([gcov, "--json-format", "--stdout"] + found[start:start + 50],
                              capture_output=True, text=True, cwd=build, check=False).stdout
        decoder = json.JSONDecoder()
        at = 0
        while True:
            while at < len(text) and text[at].isspace():
                at += 1
            if at >= len(text):
                break
            report, at = decoder.raw_decode(text, at)
            for source in report.get("files", []):
                m = PRODUCT.search(source["file"])
                if not m:
                    continue
                path = m.group(1).replace("\\", "/")
                for line in source["lines"]:
                    key = (path, line["line_number"])
                    counted[key] = counted.get(key, 0) or (1 if line["count"] > 0 else 0)
    for (path, number), executed in sorted(counted.items()):
        print("%s\t%d\t%d" % (path, number, executed))


def merge(raw):
    seconds = {}
    executing = {}
    with open(raw, encoding="utf-8") as rows:
        for row in rows:
            test, took, path, number, executed = row.rstrip("\n").split("\t")
            seconds[test] = float(took)
            tests = executing.setdefault((path, int(number)), [])
            if executed == "1":
                tests.append(test)
    for (path, number), tests in sorted(executing.items()):
        tests.sort(key=lambda name: seconds[name])
        print("%s\t%d\t%s" % (path, number, "\t".join(tests)))


def times(raw):
    seconds = {}
    with open(raw, encoding="utf-8") as rows:
        for row in rows:
            test, took = row.split("\t", 2)[:2]
            seconds[test] = took
    for test, took in sorted(seconds.items()):
        print("%s\t%s" % (test, took))


if __name__ == "__main__":
    if sys.argv[1] == "lines":
        lines(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "times":
        times(sys.argv[2])
    else:
        merge(sys.argv[2])
