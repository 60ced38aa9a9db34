#!/usr/bin/env python3
"""Checks the layers of the app (app/layers.txt) on every source of app/:

- a file includes files of its own layer and of lower layers only, never of a
  higher one ("core/x.h" from common/ fails);
- a file of a logic folder includes no Qt Gui, Qml, Quick or Widgets header
  (the logic library's build stops on those too, but only where it is built);
- no header defines a provider object of the state container (a header declares
  it extern; its source file defines it).

Exits 1 and lists every offending line; prints one line and exits 0 when all is
well. Usage: check_layers.py [repository root]
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
APP = ROOT / "app"
# Folders beside app/ that every layer may include: they lie below all of them.
BELOW_APP = ("platform", "native")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A provider object defined in a header is built again in every file that
# includes it; headers declare providers extern.
PROVIDER_IN_HEADER = re.compile(r"^\s*(inline\s+)?(static\s+)?const\s+(state::)?\w*Provider\w*\s*<")
# Qt modules that logic code must not use, by header folder and by class prefix.
UI_QT_FOLDERS = ("QtGui/", "QtQml/", "QtQuick/", "QtWidgets/", "QtSvg/", "QtQuickControls2/", "QtOpenGL/")
UI_QT_CLASS = re.compile(
    r"^(QQml|QQuick|QJS|QSG|QGui|QWidget|QColor$|QImage|QPixmap|QPainter|QFont|QIcon|QWindow|QScreen|QRgb$|"
    r"QKeyEvent$|QMouseEvent$|QPalette$|QMatrix4x4$|QVector[234]D$|QTransform$|QPen$|QBrush$|QSvg)")


def read_table():
    rows = {}
    for number, line in enumerate((APP / "layers.txt").read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        if len(parts) != 3 or not parts[1].isdigit() or parts[2] not in ("logic", "ui"):
            sys.exit(f"app/layers.txt:{number}: expected 'folder layer logic|ui', found '{line}'")
        rows[parts[0]] = (int(parts[1]), parts[2])
    return rows


def row_of(rows, relative):
    """The row of the nearest listed folder of an app-relative path, or None."""
    parts = relative.split("/")
    for length in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:length])
        if folder in rows:
            return folder, rows[folder]
    return None


def main():
    rows = read_table()
    problems = []
    checked = 0
    for path in sorted(APP.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(APP).as_posix()
        own = row_of(rows, relative)
        if own is None:
            problems.append(f"app/{relative}: its folder has no row in app/layers.txt")
            continue
        own_folder, (own_layer, own_library) = own
        checked += 1
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            if path.suffix == ".h" and PROVIDER_IN_HEADER.match(line):
                problems.append(f"app/{relative}:{number}: a provider defined in a header (declare it "
                                f"extern here and define it in the source file)")
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, target = match.groups()
            where = f"app/{relative}:{number}"
            if kind == "<":
                if own_library == "logic" and (target.startswith(UI_QT_FOLDERS) or UI_QT_CLASS.match(target)):
                    problems.append(f"{where}: logic folder {own_folder}/ includes the UI header <{target}>")
                continue
            if "/" not in target or target.startswith(BELOW_APP):
                continue
            other = row_of(rows, target)
            if other is None:
                problems.append(f"{where}: \"{target}\" lies in no folder of app/layers.txt")
                continue
            other_folder, (other_layer, other_library) = other
            if other_layer > own_layer:
                problems.append(f"{where}: {own_folder}/ (layer {own_layer}) includes \"{target}\" of "
                                f"{other_folder}/ (layer {other_layer}), a higher layer")
            elif own_library == "logic" and other_library == "ui":
                problems.append(f"{where}: logic folder {own_folder}/ includes \"{target}\" of the UI")
    if problems:
        print("layers: includes against app/layers.txt:")
        for problem in problems:
            print("  " + problem)
        return 1
    print(f"layers: {checked} files of app/ include only their own and lower layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
