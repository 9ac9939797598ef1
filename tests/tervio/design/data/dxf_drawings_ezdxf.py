"""ezdxf's side of the DXF drawing tests (run under /usr/bin/python3, which has Debian's ezdxf).

  write DIR              writes drawing_r12.dxf and drawing_r2000.dxf into DIR and, for each, a
                         .expected file: what ezdxf reads back from it, one line per item
  count LIST OUT         reads every DXF file named in LIST (one path a line) and writes to OUT one
                         line per file: the path, then kind=count for the supported kinds in the
                         ENTITIES section, or "refused" when ezdxf cannot read it
  colours OUT            writes DXF_DEFAULT_COLORS 1..255 as "r g b" lines
  local DIR              writes local.dxf, a drawing in small coordinates (zeros among them) of
                         the kinds the model keeps as they are, and local.expected
  describe DXF OUT       writes to OUT what ezdxf reads from DXF, as for .expected; exits 1 with the
                         reason when ezdxf cannot read it
"""
import math
import sys

import ezdxf
from ezdxf import colors

E0, N0 = 412345.25, 6712345.75   # grid coordinates: x easting, y northing
KINDS = ["3DFACE", "ARC", "CIRCLE", "INSERT", "LINE", "LWPOLYLINE", "POINT", "POLYLINE", "SOLID", "TEXT"]


def p(x, y, z=0.0):
    return (E0 + x, N0 + y, z)


def build(version):
    doc = ezdxf.new(version)
    doc.layers.add("Road", color=1)
    doc.layers.add("Kerb", color=3)
    doc.layers.add("Off", color=5).off()
    block = doc.blocks.new("Tree", base_point=(1, 2, 0))
    block.add_line((0, 0), (1, 1), dxfattribs={"layer": "Kerb"})
    block.add_circle((0, 0), 0.5)
    msp = doc.modelspace()
    msp.add_3dface([p(0, 0, 10), p(4, 0, 11), p(4, 3, 12), p(4, 3, 12)], dxfattribs={"layer": "Road"})
    msp.add_3dface([p(10, 0, 10), p(10, 3, 11), p(14, 3, 12), p(14, 0, 13)], dxfattribs={"layer": "Road", "color": 5})
    msp.add_solid([p(20, 0, 1), p(24, 0, 1), p(20, 3, 1), p(24, 3, 1)], dxfattribs={"layer": "Kerb"})
    msp.add_line(p(0, 10, 1), p(5, 12, 2), dxfattribs={"layer": "Road"})
    msp.add_line(p(1, 10, 1), p(6, 12, 2), dxfattribs={"layer": "Off", "color": 7})
    msp.add_circle(p(30, 30, 4), 2.5, dxfattribs={"layer": "Kerb"})
    msp.add_arc(p(40, 30, 4), 3.0, 350, 10, dxfattribs={"layer": "Off"})
    msp.add_point(p(50, 50, 7), dxfattribs={"color": 2})
    msp.add_text("Km 0+120", dxfattribs={"insert": p(60, 60, 1), "height": 1.5, "rotation": 30, "layer": "Road"})
    pts = [(E0 + 70, N0 + 70, 0.5), (E0 + 80, N0 + 70, -1), (E0 + 80, N0 + 80, 0), (E0 + 70, N0 + 80, 0)]
    msp.add_polyline2d(pts, format="xyb", dxfattribs={"layer": "Kerb"}, close=True)
    msp.add_polyline3d([p(90, 90, 1), p(95, 91, 2), p(99, 95, 3)], dxfattribs={"layer": "Road"})
    if version != "R12":
        msp.add_lwpolyline(pts, format="xyb", dxfattribs={"layer": "Road"}, close=True)
    msp.add_blockref("Tree", p(100, 100, 2), dxfattribs={"xscale": 2, "yscale": 3, "rotation": 45, "layer": "Kerb"})
    return doc


def layer_colour(doc, name):
    try:
        return abs(doc.layers.get(name).dxf.color)
    except Exception:
        return 7


def aci(doc, e):
    c = e.dxf.color
    return layer_colour(doc, e.dxf.layer) if c == 256 else abs(c)


def xyz(v):
    return " ".join("%.6f" % c for c in (v[0], v[1], v[2] if len(v) > 2 else 0.0))


def describe(doc, out):
    for layer in doc.layers:
        out.write("LAYER %s %d\n" % (layer.dxf.name, layer.dxf.color))
    for block in doc.blocks:
        if block.name.startswith("*"):
            continue
        out.write("BLOCK %s %s %d\n" % (block.name, xyz(block.block.dxf.base_point), len(block)))
    for e in doc.modelspace():
        kind = e.dxftype()
        head = "%s %s %d " % (kind, e.dxf.layer, aci(doc, e))
        if kind == "LINE":
            out.write(head + xyz(e.dxf.start) + " " + xyz(e.dxf.end) + "\n")
        elif kind == "CIRCLE":
            out.write(head + xyz(e.dxf.center) + " %.6f\n" % e.dxf.radius)
        elif kind == "ARC":
            out.write(head + xyz(e.dxf.center) + " %.6f %.6f %.6f\n" % (e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle))
        elif kind == "POINT":
            out.write(head + xyz(e.dxf.location) + "\n")
        elif kind == "TEXT":
            out.write(head + xyz(e.dxf.insert) + " %.6f %.6f %s\n" % (e.dxf.height, e.dxf.rotation, e.dxf.text))
        elif kind in ("3DFACE", "SOLID"):
            corners = [e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.get("vtx3", e.dxf.vtx2)]
            out.write(head + " ".join(xyz(c) for c in corners) + "\n")
        elif kind == "LWPOLYLINE":
            pts = list(e.get_points("xyb"))
            out.write(head + "%d %d " % (e.dxf.flags, len(pts)) + " ".join("%.6f %.6f %.6f" % q for q in pts) + "\n")
        elif kind == "POLYLINE":
            vs = list(e.vertices)
            out.write(head + "%d %d " % (e.dxf.flags, len(vs)) +
                      " ".join(xyz(v.dxf.location) + " %.6f" % v.dxf.get("bulge", 0) for v in vs) + "\n")
        elif kind == "INSERT":
            d = e.dxf
            out.write(head + "%s %s %.6f %.6f %.6f %.6f\n" % (d.name, xyz(d.insert), d.xscale, d.yscale, d.zscale, d.rotation))


def build_local():
    doc = ezdxf.new("R2000")
    doc.layers.add("Road", color=1)
    doc.layers.add("Kerb", color=3)
    block = doc.blocks.new("Tree", base_point=(0, 0, 0))
    block.add_line((0, 0), (1, 0), dxfattribs={"layer": "Kerb"})
    block.add_circle((0, 0), 0.5)
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (5, 0, 0), dxfattribs={"layer": "Road"})
    msp.add_line((-1.5, 2, 0), (0, -3.25, 1), dxfattribs={"layer": "Kerb", "color": 2})
    msp.add_3dface([(0, 0, 1), (4, 0, 1), (4, 3, 0), (0, 3, 0)], dxfattribs={"layer": "Road"})
    msp.add_circle((0, 0, 0), 2.5, dxfattribs={"layer": "Kerb"})
    msp.add_arc((10, 0, 0), 3.0, 350, 10, dxfattribs={"layer": "Road"})
    msp.add_point((0, 7, 0), dxfattribs={"color": 4})
    msp.add_text("Km 0+000", dxfattribs={"insert": (0, 0, 0), "height": 1.5, "rotation": 30, "layer": "Road"})
    pts = [(0, 0, 0.5), (10, 0, -1), (10, 10, 0), (0, 10, 0)]
    msp.add_lwpolyline(pts, format="xyb", dxfattribs={"layer": "Road"}, close=True)
    msp.add_lwpolyline([(0, 0), (-2, 0), (-2, -2)], dxfattribs={"layer": "Kerb"})
    msp.add_polyline2d(pts, format="xyb", dxfattribs={"layer": "Kerb"}, close=True)
    msp.add_polyline3d([(0, 0, 0), (5, 1, 2), (9, 0, 3)], dxfattribs={"layer": "Road"})
    msp.add_blockref("Tree", (20, 0, 0), dxfattribs={"xscale": 2, "yscale": 3, "rotation": 45, "layer": "Kerb"})
    return doc


def describe_file(path, out_path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as e:
        print("ezdxf cannot read %s: %s: %s" % (path, type(e).__name__, e))
        sys.exit(1)
    with open(out_path, "w") as out:
        describe(doc, out)


def write(folder):
    for version, name in (("R12", "drawing_r12"), ("R2000", "drawing_r2000")):
        path = "%s/%s.dxf" % (folder, name)
        build(version).saveas(path)
        with open("%s/%s.expected" % (folder, name), "w") as out:
            describe(ezdxf.readfile(path), out)


def count(listing, out_path):
    with open(listing) as names, open(out_path, "w") as out:
        for path in (n.rstrip("\n") for n in names):
            if not path:
                continue
            try:
                doc = ezdxf.readfile(path)
            except Exception:
                out.write("%s\trefused\n" % path)
                continue
            counts = dict.fromkeys(KINDS, 0)
            layouts = [doc.modelspace()]
            try:
                layouts.append(doc.layouts.active_layout())
            except Exception:
                pass
            for layout in layouts:
                for e in layout:
                    if e.dxftype() in counts:
                        counts[e.dxftype()] += 1
            out.write(path + "\t" + " ".join("%s=%d" % (k, counts[k]) for k in KINDS) + "\n")


def write_colours(out_path):
    with open(out_path, "w") as out:
        for i in range(1, 256):
            c = colors.DXF_DEFAULT_COLORS[i]
            out.write("%d %d %d\n" % ((c >> 16) & 255, (c >> 8) & 255, c & 255))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "count":
        count(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "colours":
        write_colours(sys.argv[2])
    elif sys.argv[1] == "local":
        path = "%s/local.dxf" % sys.argv[2]
        build_local().saveas(path)
        describe_file(path, "%s/local.expected" % sys.argv[2])
    elif sys.argv[1] == "describe":
        describe_file(sys.argv[2], sys.argv[3])
