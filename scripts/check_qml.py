#!/usr/bin/env python3
"""Checks the QML of the tree:

- every .qml file below app/, tools/ and tests/ belongs to a QML module of the
  build (velnor_qml_module), so the build compiles it ahead and qmllint sees it;
- a QML file of a module that a library backs (the kit, a screen area) imports
  its own module: Qt 6.4 shows a module's C++ types to the module's own QML
  files only through that import, while qmllint finds them without it;
- qmllint reports nothing in any module's QML (the build's all_qmllint target;
  every qmllint warning counts).

Exits 1 with the offending files or qmllint's report; prints one line and exits
0 when all is well.
Usage: check_qml.py <repository root> <module file list> <cmake> <build dir>
"""
import pathlib
import re
import subprocess
import sys

FOLDERS = ("app", "tools", "tests")
IMPORT = re.compile(r"^\s*import\s+([\w.]+)", re.MULTILINE)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    root = pathlib.Path(sys.argv[1]).resolve()
    modules = {}
    for line in pathlib.Path(sys.argv[2]).read_text(encoding="utf-8").splitlines():
        if line.strip():
            path, uri, kind = line.split("\t")
            modules[pathlib.Path(path).resolve()] = (uri, kind)
    cmake, build = sys.argv[3], sys.argv[4]

    problems = []
    for path in sorted(p.resolve() for folder in FOLDERS for p in (root / folder).rglob("*.qml")):
        if path not in modules:
            problems.append(f"{path.relative_to(root)}: in no QML module (velnor_qml_module), "
                            "so neither compiled nor linted")
    for path, (uri, kind) in sorted(modules.items()):
        text = path.read_text(encoding="utf-8")
        # A singleton imports its own module only when it uses the module's
        # types: two singletons that import their module depend on each other,
        # and the engine reports the cycle when it loads them.
        if "pragma Singleton" in text:
            continue
        if kind == "library" and uri not in IMPORT.findall(text):
            problems.append(f"{path.relative_to(root)}: a file of {uri} needs `import {uri}` for the module's own types")
    if problems:
        print("\n".join(problems))
        return 1
    if not modules:
        print("qml: no QML files")
        return 0

    run = subprocess.run([cmake, "--build", build, "--target", "all_qmllint"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # qmllint prints its findings and fails on any warning; ninja's own lines
    # are noise next to them.
    report = [line for line in run.stdout.splitlines() if not line.startswith("[")]
    if run.returncode != 0 or any(line.startswith("Warning") for line in report):
        print("\n".join(report))
        return 1
    print(f"qml: {len(modules)} files in QML modules, qmllint finds nothing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
