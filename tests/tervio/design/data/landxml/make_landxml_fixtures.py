#!/usr/bin/python3
"""Writes the LandXML fixtures of the design-file tests with Python's xml.etree, and beside each one
what it holds (<name>.expected), from the same data the file was written from, so the tests compare
our reader with an independent writer.

Run:  /usr/bin/python3 make_landxml_fixtures.py
The files are committed; rerun only to change them.

Expected-file lines, fields separated by tabs (a missing attribute is written as a single blank):
  landxml date time
  units system areaUnit linearUnit volumeUnit temperatureUnit angularUnit directionUnit
  application name manufacturer version manufacturerURL
  author createdBy createdByEmail company companyURL timeStamp
(a file without one of these elements has no line for it)
  surfaces name                 one per Surfaces element, then its Surface elements:
  surface name surfType
  p id x y z                    z 10000: the point gives no height
  f a b c                       -2147483648: no id in that place
  cgpoints name, then per point:  cgpoint name desc code x y z
  drillplan, then per hole:       hole id name type diameter sx sy sz ex ey ez
"""
import os
import xml.etree.ElementTree as ET

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)))
NS = "http://www.landxml.org/schema/LandXML-1.1"
N0, E0 = 6712345.0, 412345.0    # X north, Y east: a grid position
NO_HEIGHT = "10000"
NO_ID = "-2147483648"


def num(v):
    return f"{v:.3f}"


class Doc:
    def __init__(self, root_tag="LandXML", **attrs):
        self.root = ET.Element(root_tag, attrs)
        self.expected = []

    def expect(self, *fields):
        self.expected.append("\t".join(fields))

    def write(self, name, pretty=True):
        tree = ET.ElementTree(self.root)
        if pretty:
            ET.indent(tree, space="  ")
        tree.write(os.path.join(HERE, name), encoding="UTF-8", xml_declaration=True)
        with open(os.path.join(HERE, name.rsplit(".", 1)[0] + ".expected"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(self.expected) + "\n")


def landxml(doc, date="2024-05-17", time="10:20:30"):
    doc.root.set("xmlns", NS)
    doc.root.set("date", date)
    doc.root.set("time", time)
    doc.root.set("version", "1.1")
    doc.expect("landxml", date, time)


def units(doc):
    u = ET.SubElement(doc.root, "Units")
    attrs = {"areaUnit": "squareMeter", "linearUnit": "meter", "volumeUnit": "cubicMeter",
             "temperatureUnit": "celsius", "angularUnit": "decimal degrees", "directionUnit": "decimal degrees"}
    ET.SubElement(u, "Metric", attrs)
    doc.expect("units", "Metric", *attrs.values())


def application(doc, name, author=True):
    a = ET.SubElement(doc.root, "Application", {"name": name, "manufacturer": "Example Survey", "version": "7.2",
                                                "manufacturerURL": "http://survey.example"})
    doc.expect("application", name, "Example Survey", "7.2", "http://survey.example")
    if author:
        fields = {"createdBy": "A. Tester", "createdByEmail": "tester@example.com", "company": "Example & Co",
                  "companyURL": "http://co.example", "timeStamp": "2024-05-17T10:20:30"}
        ET.SubElement(a, "Author", fields)
        doc.expect("author", *fields.values())


def surfaces(doc, name, tin, spread=False):
    """tin: list of (surface name or None, points [(id, x, y, z or None, z text)], faces [[ids]])."""
    attrs = {} if name is None else {"name": name}
    ss = ET.SubElement(doc.root, "Surfaces", attrs)
    doc.expect("surfaces", " " if name is None else name)
    for sname, points, faces in tin:
        s = ET.SubElement(ss, "Surface", {} if sname is None else {"name": sname})
        ET.SubElement(s, "SourceData")
        d = ET.SubElement(s, "Definition", {"surfType": "TIN"})
        doc.expect("surface", " " if sname is None else sname, "TIN")
        pnts = ET.SubElement(d, "Pnts")
        for pid, x, y, z in points:
            p = ET.SubElement(pnts, "P", {"id": str(pid)})
            values = [num(x), num(y)] + ([] if z is None else [num(z)])
            p.text = ("\n" if spread else " ").join(values)
            if spread:
                p.text = "\n" + p.text + "\n"
            doc.expect("p", str(pid), num(x), num(y), NO_HEIGHT if z is None else num(z))
        fs = ET.SubElement(d, "Faces")
        for ids in faces:
            f = ET.SubElement(fs, "F")
            f.text = ("\n" if spread else " ").join(str(i) for i in ids)
            doc.expect("f", *([str(i) for i in ids] + [NO_ID] * (3 - len(ids))))


def cgpoints(doc, name, points):
    """points: (name, desc, code, text or None); None repeats the previous point's coordinates."""
    g = ET.SubElement(doc.root, "CgPoints", {"name": name})
    doc.expect("cgpoints", name)
    last = ("0.000", "0.000", "0.000")
    for pname, desc, code, xyz in points:
        attrs = {"name": pname, "code": code}
        if desc is not None:
            attrs["desc"] = desc
        p = ET.SubElement(g, "CgPoint", attrs)
        if xyz is not None:
            p.text = " ".join(num(v) for v in xyz)
            last = tuple(num(v) for v in xyz) + ((NO_HEIGHT,) if len(xyz) < 3 else ())
        doc.expect("cgpoint", pname, " " if desc is None else desc, code, *last)


def grid(n=3, step=10.0, first_id=1):
    """An n x n grid of points and its 2 (n-1)^2 faces; every other face is written clockwise."""
    points, faces = [], []
    for j in range(n):
        for i in range(n):
            points.append((first_id + j * n + i, N0 + step * j, E0 + step * i, 100 + 0.5 * i - 0.25 * j))
    k = 0
    for j in range(n - 1):
        for i in range(n - 1):
            a = first_id + j * n + i
            b, c, d = a + 1, a + n + 1, a + n
            for tri in ([a, b, c], [a, c, d]):
                faces.append(tri if k % 2 == 0 else [tri[0], tri[2], tri[1]])
                k += 1
    return points, faces


def ground_model():
    doc = Doc()
    landxml(doc)
    units(doc)
    ET.SubElement(doc.root, "Project", {"name": "Fixture"})
    application(doc, "SurveyCAD")
    points, faces = grid()
    points += [
        (10, N0 + 30, E0, None),                  # a plan point: no height
        (11, N0 + 30, E0 + 10, E0 + 10),          # a height equal to its easting is still a height
        (5, N0, E0, 0.0),                         # a second point 5: faces take the first one
        (12, N0 + 5000, E0 + 5000, 90.0),         # far from the others
    ]
    faces += [
        [10, 11, 7],     # all three found
        [1, 99, 2],      # 99 names no point: skipped
        [1, 2],          # two ids only: skipped
        [7, 8, 12],      # third corner far away
        [12, 7, 8],      # first corner far away
    ]
    surfaces(doc, "Ground", [("Existing", points, faces)])
    parcels = ET.SubElement(doc.root, "Parcels")
    parcel = ET.SubElement(parcels, "Parcel", {"name": "Lot 1"})
    ET.SubElement(ET.SubElement(parcel, "CoordGeom"), "Line")
    cgpoints(doc, "Stakes", [
        ("S1", "corner", "PEG", (N0 + 1, E0 + 2, 101.5)),
        ("S2", None, "9999", None),              # no coordinates: those of S1
        ("S3", "plan", "A&B <\"x\">", (N0 + 3, E0 + 4)),
    ])
    return doc


def two_surfaces():
    doc = Doc()
    landxml(doc, "2023-01-02", "03:04:05")
    units(doc)
    application(doc, "RoadDesigner", author=False)
    p1, f1 = grid(2, 5.0, 1)
    surfaces(doc, "First", [("A", p1, f1)], spread=True)
    p2, f2 = grid(2, 5.0, 101)
    p2 = [(i, x + 20, y, z - 1) for i, x, y, z in p2]
    p3, f3 = grid(2, 5.0, 201)
    p3 = [(i, x + 40, y, z) for i, x, y, z in p3]
    surfaces(doc, None, [("Inner", p2, f2), ("Second inner", p3, f3)])
    return doc


def named_by_application(app):
    doc = Doc()
    landxml(doc)
    application(doc, app)
    p, f = grid(2, 2.0)
    surfaces(doc, "Terrain", [("Top", p, f)])
    cgpoints(doc, "Control", [("C1", None, "CP", (N0, E0, 100.0)), ("C2", None, "CP", (N0 + 1, E0 + 1, 100.5))])
    return doc


def drill_plan():
    doc = Doc("DRPPlan", **{"xmlns:IR": "http://www.iredes.org/xml", "IRVersion": "V 1.0"})
    head = ET.SubElement(doc.root, "IR:GenHead")
    ET.SubElement(head, "IR:FileCreateDate").text = "2024-05-17T10:20:30"
    ET.SubElement(doc.root, "IR:PlanName").text = "Bench 12"
    plan = ET.SubElement(doc.root, "DrillPlan")
    ET.SubElement(plan, "NumberOfHoles").text = "3"
    doc.expect("drillplan")
    holes = [("1", "H1", "Production", "89", (N0, E0, 80.0), (N0, E0, 68.0)),
             ("2", "H2", "Production", "89", (N0 + 3, E0, 80.2), (N0 + 3, E0 + 0.5, 68.1)),
             ("17", "Edge 17", "Contour", "76", (N0 + 6, E0 + 1.25, 79.9), (N0 + 6, E0 + 1.25, 70.0))]
    for hid, name, kind, dia, start, end in holes:
        h = ET.SubElement(plan, "Hole")
        ET.SubElement(h, "HoleId").text = hid
        ET.SubElement(h, "HoleName").text = name
        for tag, xyz in (("StartPoint", start), ("EndPoint", end)):
            pt = ET.SubElement(h, tag)
            for axis, v in zip("XYZ", xyz):
                ET.SubElement(pt, "IR:Point" + axis).text = num(v)
        ET.SubElement(h, "TypeOfHole").text = kind
        ET.SubElement(h, "DrillBitDia").text = dia
        doc.expect("hole", hid, name, kind, dia, *(num(v) for v in start + end))
    return doc


if __name__ == "__main__":
    ground_model().write("ground.xml")
    ground_model().write("ground_single_line.xml", pretty=False)
    two_surfaces().write("two_surfaces.xml")
    named_by_application("Novapoint").write("novapoint.xml")
    named_by_application("3D-Win").write("3dwin.xml")
    drill_plan().write("drillplan.xml")
