# Prints every POINT of a DXF file as "x y z", one per line, as ezdxf reads them.
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("POINT"):
    x, y, z = e.dxf.location
    print(f"{x:.4f} {y:.4f} {z:.4f}")
