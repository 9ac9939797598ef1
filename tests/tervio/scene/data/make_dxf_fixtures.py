#!/usr/bin/python3
"""Writes the DXF fixtures of the design-file tests with ezdxf, and beside each one what ezdxf
itself reads back from it (<name>.expected), so the tests compare our reader with an independent one.

Run with the Debian interpreter that sees python3-ezdxf:  /usr/bin/python3 make_dxf_fixtures.py
The files are committed; rerun only to change them.

Expected-file lines (DXF coordinates as written, before any axis exchange):
  3DFACE x1 y1 z1 x2 y2 z2 x3 y3 z3
  POINT x y z
  LINE x1 y1 z1 x2 y2 z2
  CIRCLE cx cy cz r
  POLYLINE <vertex count>, then per vertex:  VERTEX x y z bulge
  ARC x1 y1 x2 y2 bulge cx cy r      (ezdxf's arc of one bulged segment, DXF x-y plane)
  TEXT x y z height rotation text
"""
import math
import os
import sys

import ezdxf
from ezdxf.math import bulge_to_arc

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dxf")

# Easting in x, northing in y, as drawings usually are: a small TIN near a grid position.
E0, N0 = 412345.0, 6712345.0


def surface(msp):
    # A 3 x 2 grid of squares, two triangles each; every other triangle is written clockwise.
    k = 0
    for i in range(3):
        for j in range(2):
            x, y = E0 + 10 * i, N0 + 10 * j
            z = lambda dx, dy: round(100 + 0.5 * (x + dx - E0) - 0.25 * (y + dy - N0), 3)
            a, b, c, d = (x, y, z(0, 0)), (x + 10, y, z(10, 0)), (x + 10, y + 10, z(10, 10)), (x, y + 10, z(0, 10))
            for tri in ((a, b, c), (a, c, d)):
                if k % 2:
                    tri = (tri[0], tri[2], tri[1])
                msp.add_3dface([tri[0], tri[1], tri[2], tri[2]])
                k += 1
    # A vertical face.
    msp.add_3dface([(E0, N0 - 5, 90), (E0 + 10, N0 - 5, 90), (E0 + 10, N0 - 5, 95), (E0 + 10, N0 - 5, 95)])


def drawing(msp):
    msp.add_point((E0 + 1.25, N0 + 2.5, 101.5))
    msp.add_point((E0 + 7.0, N0 + 3.0, 0.0))
    msp.add_line((E0, N0 + 30, 50), (E0 + 20, N0 + 30, 51))
    msp.add_line((E0 + 20, N0 + 30, 51), (E0 + 20, N0 + 40, 52))
    msp.add_circle((E0 + 5, N0 + 5, 99), radius=2.5)
    # Straight 3D polyline.
    msp.add_polyline3d([(E0, N0 + 50, 10), (E0 + 10, N0 + 50, 11), (E0 + 10, N0 + 60, 12)])
    # 2D polyline with bulges: a half circle, a quarter the other way, a shallow arc, straight end.
    p = msp.add_polyline2d([(E0, N0 + 70), (E0, N0 + 72), (E0 + 4, N0 + 72), (E0 + 44, N0 + 72), (E0 + 50, N0 + 80)])
    bulges = [1.0, -math.tan(math.pi / 8), 0.1, 0.0, 0.0]
    for v, b in zip(p.vertices, bulges):
        v.dxf.bulge = b
    msp.add_text("KERB", dxfattribs={"height": 0.8, "rotation": 30}).set_placement((E0 + 2, N0 + 2, 100))
    msp.add_text("PIPE 1", dxfattribs={"rotation": 0}).set_placement((E0 + 3, N0 + 4, 100))
    msp.add_text("BIG", dxfattribs={"height": 25}).set_placement((E0 + 4, N0 + 6, 100))


def expected(path):
    doc = ezdxf.readfile(path)
    out = []
    f = lambda *v: " ".join(repr(float(x)) for x in v)
    for e in doc.modelspace():
        t = e.dxftype()
        if t == "3DFACE":
            out.append("3DFACE " + f(*e.dxf.vtx0, *e.dxf.vtx1, *e.dxf.vtx2))
        elif t == "POINT":
            out.append("POINT " + f(*e.dxf.location))
        elif t == "LINE":
            out.append("LINE " + f(*e.dxf.start, *e.dxf.end))
        elif t == "CIRCLE":
            out.append("CIRCLE " + f(*e.dxf.center, e.dxf.radius))
        elif t == "POLYLINE":
            vs = list(e.vertices)
            out.append("POLYLINE %d" % len(vs))
            for v in vs:
                out.append("VERTEX " + f(*v.dxf.location, v.dxf.bulge))
            for a, b in zip(vs, vs[1:]):
                if a.dxf.bulge:
                    c, _, _, r = bulge_to_arc(a.dxf.location, b.dxf.location, a.dxf.bulge)
                    out.append("ARC " + f(a.dxf.location.x, a.dxf.location.y, b.dxf.location.x,
                                          b.dxf.location.y, a.dxf.bulge, c.x, c.y, r))
        elif t == "TEXT":
            out.append("TEXT " + f(*e.dxf.insert, e.dxf.height, e.dxf.rotation) + " " + e.dxf.text)
    with open(os.path.splitext(path)[0] + ".expected", "w", newline="\n") as fh:
        fh.write("\n".join(out) + "\n")


def make(name, version, crlf=False):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    surface(msp)
    drawing(msp)
    path = os.path.join(HERE, name)
    doc.saveas(path)
    if crlf:
        with open(path, "rb") as fh:
            data = fh.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        with open(path, "wb") as fh:
            fh.write(data)
    expected(path)


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    make("tin_r12.dxf", "R12")
    make("Tin_R2000_CrLf.dxf", "R2000", crlf=True)
    print("fixtures written to", HERE, "with ezdxf", ezdxf.__version__, file=sys.stderr)
