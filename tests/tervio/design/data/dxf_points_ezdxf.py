# Prints every POINT of a DXF file as "x y z", one per line, as ezdxf reads them; then what is left
# after ezdxf's audit, which keeps one entity per handle: points that share a handle are lost there.
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace().query("POINT"):
    x, y, z = e.dxf.location
    print(f"{x:.4f} {y:.4f} {z:.4f}")
auditor = doc.audit()
print(f"after audit {len(doc.modelspace().query('POINT'))} points, {len(auditor.fixes)} fixes")
