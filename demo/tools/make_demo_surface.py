#!/usr/bin/python3
"""Writes the demo project's design surface, Road/Demo/Demo.dxf, with ezdxf (Debian's python3-ezdxf).

A road bed around the demo alignment: a plane that falls 1 % to the north-east from 25.00 m, as a
TIN of 3DFACEs on a 10 m grid. DXF x is the northing and y the easting, as the project reads it.
"""
import sys
import ezdxf

X0, Y0 = 6580080.0, 674180.0   # south-west corner
SIZE, STEP = 160.0, 10.0


def height(x, y):
    return round(25.0 - 0.01 * ((x - X0) + (y - Y0)) / 2 ** 0.5, 3)


def main(path):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    n = int(SIZE / STEP)
    for i in range(n):
        for j in range(n):
            x, y = X0 + i * STEP, Y0 + j * STEP
            a, b = (x, y, height(x, y)), (x + STEP, y, height(x + STEP, y))
            c, d = (x + STEP, y + STEP, height(x + STEP, y + STEP)), (x, y + STEP, height(x, y + STEP))
            msp.add_3dface([a, b, c, c], dxfattribs={"layer": "SURFACE"})
            msp.add_3dface([a, c, d, d], dxfattribs={"layer": "SURFACE"})
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Road/Demo/Demo.dxf")
