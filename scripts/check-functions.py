#!/usr/bin/python3
"""Checks that no function body in the tree (the program, its tests, the
benchmarks and fuzz targets) is longer than a screen: 80 lines from the
line of its opening brace to the line of its closing one.

A function body is a brace whose text before it ends with a parameter list
and which stands outside any other function body; comments and string and
character literals are blanked first, so that their braces do not count.
Prints each longer function and exits 1 when any.

usage: python3 scripts/check-functions.py [LIMIT]
"""
import glob
import os
import re
import sys

LIMIT = int(sys.argv[1]) if len(sys.argv) > 1 else 80
FOLDERS = ["platform", "core", "ui", "files", "image", "binary", "measure", "graphics", "report",
           "analysis", "app", "cli", "tests", "bench", "fuzz"]
PARAMETERS_END = re.compile(r"\)\s*(const)?\s*(noexcept)?\s*(override)?\s*(->\s*[\w:<>]+)?\s*$")
CONTROL = re.compile(r"\b(if|for|while|switch|catch)\s*\(.*$")


def blanked(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'R"\((.*?)\)"', lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])+'", "''", text)


def long_functions(path):
    lines = blanked(open(path, errors="replace").read()).split("\n")
    stack, found = [], []  # stack of (is_function, first line)
    for number, line in enumerate(lines, 1):
        for at, char in enumerate(line):
            if char == "{":
                before = " ".join(lines[max(0, number - 4):number - 1]) + " " + line[:at]
                inside = any(is_function for is_function, _ in stack)
                is_function = (not inside and PARAMETERS_END.search(before) is not None
                               and CONTROL.search(line[:at]) is None)
                stack.append((is_function and not inside, number))
            elif char == "}" and stack:
                is_function, first = stack.pop()
                if is_function and number - first + 1 > LIMIT:
                    found.append((path, first, number - first + 1))
    return found


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    found = []
    for folder in FOLDERS:
        for pattern in ("*.cpp", "*.h"):
            for path in sorted(glob.glob(os.path.join(folder, "**", pattern), recursive=True)):
                found += long_functions(path)
    for path, first, length in found:
        print(f"{path}:{first}: a function of {length} lines (at most {LIMIT})")
    if not found:
        print(f"functions: none longer than {LIMIT} lines")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
