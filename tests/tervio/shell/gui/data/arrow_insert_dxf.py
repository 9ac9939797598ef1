"""Writes a background drawing with ezdxf (run under /usr/bin/python3, which has Debian's ezdxf):
the block ARROW, a 10-unit line along the block's x from its base point, inserted once.

  arrow_insert_dxf.py OUT X Y ROTATION    the insertion point in the file's x and y, the rotation
                                          in degrees
"""
import sys

import ezdxf

out, x, y, rotation = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
doc = ezdxf.new("R2000")
doc.layers.add("MARKS", color=2)
block = doc.blocks.new("ARROW", base_point=(0, 0, 0))
block.add_line((0, 0, 0), (10, 0, 0), dxfattribs={"layer": "MARKS"})
doc.modelspace().add_blockref("ARROW", (x, y, 25), dxfattribs={"rotation": rotation, "layer": "MARKS"})
doc.saveas(out)
