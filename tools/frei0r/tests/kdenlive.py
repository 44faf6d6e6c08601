#!/usr/bin/env python3
"""Kdenlive's side of the plugins: the descriptions' structure, and a
project as Kdenlive 22.12 writes it.

  kdenlive.py check DESCRIPTIONS [KDENLIVE_DATA]
      every description is built as Kdenlive's own are: the elements and
      the attributes of each parameter type that Kdenlive's data folder
      uses (the transitions/ and effects/ of kdenlive-data 22.12, below, or
      of the folder given: an unpacked kdenlive-data)
  kdenlive.py project DESCRIPTIONS A B OUT.kdenlive
      a project of two picture tracks with each transition as a composition
      of 25 frames one after another (frames 25 ... 49, 75 ... 99, ...),
      every parameter at its description's default in the units MLT takes
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET

# kdenlive-data 22.12.3: the attributes and child elements of each parameter
# type its transitions and effects use (for the types the descriptions take).
VOCABULARY = {
    "switch": ({"default", "max", "min", "name", "type"}, {"name"}),
    "list": ({"default", "name", "paramlist", "type"}, {"comment", "name", "paramlistdisplay"}),
    "double": ({"decimals", "default", "factor", "max", "min", "name", "suffix", "type"}, {"name"}),
    "url": ({"default", "filter", "mode", "name", "type"}, {"name"}),
    "color": ({"alpha", "default", "name", "type"}, {"comment", "name"}),
    "bool": ({"default", "max", "min", "name", "type"}, {"comment", "description", "name"}),
}
TRANSITION_ATTRIBUTES = {"tag", "id", "type"}
TRANSITION_CHILDREN = {"name", "description", "author", "parameter"}
NAMES = ["lrscroll", "tbscroll", "percentdot", "randomdot", "maskfade"]


def vocabulary_of(data):
    found = {}
    for path in glob.glob(os.path.join(data, "transitions", "*.xml")) + glob.glob(os.path.join(data, "effects", "*.xml")):
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue
        for p in root.iter("parameter"):
            attributes, children = found.setdefault(p.get("type"), (set(), set()))
            attributes.update(p.attrib)
            children.update(c.tag for c in p)
    return found


def descriptions(folder):
    for name in NAMES:
        path = os.path.join(folder, f"frei0r_qel_{name}.xml")
        yield name, path, ET.parse(path).getroot()


def check(folder, data=None):
    vocabulary = vocabulary_of(data) if data else VOCABULARY
    wrong = []
    for name, path, root in descriptions(folder):
        where = os.path.basename(path)
        service = f"frei0r.qel_{name}"
        if root.tag != "transition" or root.get("tag") != service or root.get("id") != service:
            wrong.append(f"{where}: not <transition tag=\"{service}\" id=\"{service}\">")
        if set(root.attrib) - TRANSITION_ATTRIBUTES:
            wrong.append(f"{where}: attributes {sorted(set(root.attrib) - TRANSITION_ATTRIBUTES)}")
        if {c.tag for c in root} - TRANSITION_CHILDREN:
            wrong.append(f"{where}: elements {sorted({c.tag for c in root} - TRANSITION_CHILDREN)}")
        for tag in ("name", "description", "author"):
            if not (root.findtext(tag) or "").strip():
                wrong.append(f"{where}: no <{tag}>")
        params = root.findall("parameter")
        if not params or params[0].get("name") != "progress" or params[0].get("type") != "switch" \
                or params[0].get("default") != "0=0;-1=1":
            wrong.append(f"{where}: progress is not animated from 0 to 1 over the composition")
        for p in params:
            kind = p.get("type")
            if kind not in vocabulary:
                wrong.append(f"{where}: parameter {p.get('name')}: type {kind} is not one Kdenlive's data uses")
                continue
            attributes, children = vocabulary[kind]
            if set(p.attrib) - attributes:
                wrong.append(f"{where}: {p.get('name')}: attributes {sorted(set(p.attrib) - attributes)} unknown to {kind}")
            if {c.tag for c in p} - children:
                wrong.append(f"{where}: {p.get('name')}: elements {sorted({c.tag for c in p} - children)} unknown to {kind}")
            if not (p.findtext("name") or "").strip():
                wrong.append(f"{where}: {p.get('name')}: no <name>")
            if kind == "double":
                lo, hi, default = float(p.get("min")), float(p.get("max")), float(p.get("default"))
                if not lo <= default <= hi:
                    wrong.append(f"{where}: {p.get('name')}: default {default} outside {lo} ... {hi}")
            if kind == "list":
                values = p.get("paramlist").split(";")
                shown = (p.findtext("paramlistdisplay") or "").split(",")
                if p.get("default") not in values or len(shown) != len(values):
                    wrong.append(f"{where}: {p.get('name')}: default or display names do not match the list")
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


def value_of(p):
    """What Kdenlive hands MLT for a parameter left at its default."""
    kind, default = p.get("type"), p.get("default")
    if kind == "double":
        return repr(float(default) / float(p.get("factor", "1")))
    return default


def project(folder, a, b, out):
    width, height = 198, 142
    mlt = ET.Element("mlt", {"LC_NUMERIC": "C", "producer": "main_bin", "version": "7.12.0", "root": os.path.dirname(os.path.abspath(out))})
    ET.SubElement(mlt, "profile", {
        "description": "198x142 square pixels", "width": str(width), "height": str(height), "progressive": "1",
        "sample_aspect_num": "1", "sample_aspect_den": "1", "display_aspect_num": "99", "display_aspect_den": "71",
        "frame_rate_num": "25", "frame_rate_den": "1", "colorspace": "709"})
    length = 25 * (2 * len(NAMES) + 1)
    for i, picture in enumerate((a, b)):
        producer = ET.SubElement(mlt, "producer", {"id": f"producer{i}", "in": "0", "out": str(length - 1)})
        for key, value in (("length", str(length)), ("eof", "pause"), ("resource", os.path.abspath(picture)),
                           ("mlt_service", "qimage"), ("kdenlive:id", str(i + 2)), ("kdenlive:clipname", "")):
            ET.SubElement(producer, "property", {"name": key}).text = value
        playlist = ET.SubElement(mlt, "playlist", {"id": f"playlist{i}"})
        ET.SubElement(playlist, "property", {"name": "kdenlive:track_name"}).text = f"V{i + 1}"
        ET.SubElement(playlist, "entry", {"producer": f"producer{i}", "in": "0", "out": str(length - 1)})
    tractor = ET.SubElement(mlt, "tractor", {"id": "tractor0", "in": "0", "out": str(length - 1)})
    ET.SubElement(tractor, "property", {"name": "kdenlive:projectTractor"}).text = "1"
    for i in range(2):
        ET.SubElement(tractor, "track", {"producer": f"playlist{i}"})
    for n, (name, _, root) in enumerate(descriptions(folder)):
        first = 25 + 50 * n
        t = ET.SubElement(tractor, "transition", {"id": f"transition{n}", "in": str(first), "out": str(first + 24)})
        for key, value in (("a_track", "0"), ("b_track", "1"), ("mlt_service", root.get("tag")),
                           ("kdenlive_id", root.get("id")), ("internal_added", "0")):
            ET.SubElement(t, "property", {"name": key}).text = value
        for p in root.findall("parameter"):
            ET.SubElement(t, "property", {"name": p.get("name")}).text = value_of(p)
    ET.ElementTree(mlt).write(out, encoding="utf-8", xml_declaration=True)
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) in (2, 3) and args[0] == "check":
        sys.exit(check(*args[1:]))
    if len(args) == 5 and args[0] == "project":
        sys.exit(project(*args[1:]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
