#!/usr/bin/env python3
"""Writes the demo's machine models as 3DS files: simple boxes and wedges, made for this project.

Usage: modelgen.py OUTPUT_FOLDER      (writes OUTPUT_FOLDER/Models/<machine>/<part>.3ds)

The program scales each part from the machine dimensions in the settings, so every mesh is
authored in the units its scale expects (see tervio/design/MachineModel.h for the frame, the
scale table and where each part's origin sits):
  - excavator (LinkExcavator): a unit body scaled by the dimensions in metres; the tracks hang
    below the chassis and carry its scale as well;
  - bulldozer: tenths of the dimensions (scale W/10 ...);
  - wheel loader: 1/10000 of the dimensions (scale W/10000 ...);
  - antenna masts: millimetres (scale 0.9 x mast height / 1000).
Tracks of the bulldozer and the wheel loader are children of a chassis that is scaled too, so
their size is worked out for the default dimensions below.

Only the chunks a reader needs are written: main, version, editor, object, triangle mesh,
vertex list and face list.
"""
import os
import struct
import sys

# Default machine dimensions of the settings, metres ([HalvoricExcavator]).
CHASSIS_L, CHASSIS_W, CHASSIS_H = 3.5, 4.0, 2.0
GROUND_TO_BOOM_PIN = 1.5


def chunk(cid, payload):
    return struct.pack('<HI', cid, 6 + len(payload)) + payload


class Mesh:
    def __init__(self):
        self.verts = []
        self.faces = []

    def quad(self, a, b, c, d):
        n = len(self.verts)
        self.verts += [a, b, c, d]
        self.faces += [(n, n + 1, n + 2), (n, n + 2, n + 3)]

    def tri(self, a, b, c):
        n = len(self.verts)
        self.verts += [a, b, c]
        self.faces.append((n, n + 1, n + 2))

    def box(self, x0, x1, y0, y1, z0, z1):
        p = lambda i, j, k: ((x0, x1)[i], (y0, y1)[j], (z0, z1)[k])
        self.quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0))  # bottom
        self.quad(p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1))  # top
        self.quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1))  # y0
        self.quad(p(1, 1, 0), p(0, 1, 0), p(0, 1, 1), p(1, 1, 1))  # y1
        self.quad(p(0, 1, 0), p(0, 0, 0), p(0, 0, 1), p(0, 1, 1))  # x0
        self.quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1))  # x1
        return self

    def wedge(self, profile, x0, x1):
        """A triangle in the y-z plane, extruded from x0 to x1."""
        (ay, az), (by, bz), (cy, cz) = profile
        self.tri((x0, ay, az), (x0, cy, cz), (x0, by, bz))
        self.tri((x1, ay, az), (x1, by, bz), (x1, cy, cz))
        for (py, pz), (qy, qz) in (((ay, az), (by, bz)), ((by, bz), (cy, cz)), ((cy, cz), (ay, az))):
            self.quad((x0, py, pz), (x1, py, pz), (x1, qy, qz), (x0, qy, qz))
        return self

    def scaled(self, sx, sy, sz):
        self.verts = [(x * sx, y * sy, z * sz) for x, y, z in self.verts]
        return self

    def to_3ds(self, name):
        assert len(self.verts) < 65536
        verts = struct.pack('<H', len(self.verts)) + b''.join(struct.pack('<3f', *v) for v in self.verts)
        faces = struct.pack('<H', len(self.faces)) + b''.join(struct.pack('<4H', a, b, c, 0) for a, b, c in self.faces)
        trimesh = chunk(0x4100, chunk(0x4110, verts) + chunk(0x4120, faces))
        obj = chunk(0x4000, name.encode('ascii') + b'\0' + trimesh)
        editor = chunk(0x3D3D, chunk(0x3D3E, struct.pack('<I', 3)) + obj)
        return chunk(0x4D4D, chunk(0x0002, struct.pack('<I', 3)) + editor)


def excavator():
    # Chassis frame: origin at the boom foot, scaled (W, L, H).
    chassis = Mesh().box(-0.5, 0.5, -0.6, 0.45, -0.5, 0.2).box(-0.5, 0.5, -0.6, -0.45, 0.2, 0.45)
    glass = Mesh().box(-0.5, -0.1, -0.05, 0.4, 0.2, 0.75)
    # Tracks: in the chassis frame, then divided by their own scale (1.3, 1.3, 0.7).
    tracks = Mesh()
    for x0, x1 in ((-0.62, -0.3), (0.3, 0.62)):
        tracks.box(x0, x1, -0.6, 0.6, -1.25, -0.75)
    tracks.box(-0.3, 0.3, -0.3, 0.3, -1.1, -0.5)
    tracks.scaled(1 / 1.3, 1 / 1.3, 1 / 0.7)
    arm = lambda: Mesh().box(-0.5, 0.5, -0.5, 0.5, -1.0, 0.0)  # reaches back along -z, scaled (x/8, x/6, x)
    # Bucket: cutting edge at the origin, axle at z = 1; +y is the back of the bucket.
    bucket = Mesh().wedge(((0, 0), (0.6, 0.35), (0, 1)), -0.5, 0.5)
    antenna = Mesh().box(-50, 50, -50, 50, 0, 1000)
    return {'Chassis': chassis, 'Glass': glass, 'Tracks': tracks, 'Boom': arm(), 'Stick': arm(),
            'Bucket': bucket, 'Antenna': antenna}


def bulldozer():
    u = 10.0  # mesh units per dimension
    chassis = Mesh().box(-0.35 * u, 0.35 * u, -0.5 * u, 0.5 * u, -0.15 * u, 0.45 * u)
    glass = Mesh().box(-0.3 * u, 0.3 * u, -0.45 * u, -0.05 * u, 0.45 * u, 0.95 * u)
    # Tracks in metres, divided by their scale and the chassis scale (both W/10, L/10, H/10).
    sx, sy, sz = (CHASSIS_W / u) ** 2, (CHASSIS_L / u) ** 2, (CHASSIS_H / u) ** 2
    tracks = Mesh()
    for x0, x1 in ((-1.6, -1.0), (1.0, 1.6)):
        tracks.box(x0, x1, -1.6, 1.6, -0.9, -0.2)
    tracks.scaled(1 / sx, 1 / sy, 1 / sz)
    # Blade, scaled (half width / 10000, K / 100000, K / 10000): the back is +y.
    blade = Mesh().box(-10000, 10000, 0, 20000, 0, 10000)
    return {'chassis': chassis, 'glassparts': glass, 'tracks': tracks, 'blade': blade}


def wheel_loader():
    u = 10000.0
    # Chassis frame: origin at the loader boom's pivot, scaled (W, L, H) / 10000.
    chassis = Mesh().box(-0.3 * u, 0.3 * u, -1.0 * u, -0.1 * u, -0.5 * u, 0.15 * u)
    glass = Mesh().box(-0.25 * u, 0.25 * u, -0.6 * u, -0.25 * u, 0.15 * u, 0.6 * u)
    # Wheels in metres, divided by their scale and the chassis scale.
    track_z = 1.7 * GROUND_TO_BOOM_PIN / u + 0.275 * CHASSIS_H / u
    sx, sy, sz = (CHASSIS_W / u) ** 2, (CHASSIS_L / u) ** 2, track_z * CHASSIS_H / u
    tracks = Mesh()
    for x0, x1 in ((-1.3, -0.8), (0.8, 1.3)):
        for y0, y1 in ((-3.2, -2.2), (-1.2, -0.2)):
            tracks.box(x0, x1, y0, y1, -1.5, -0.5)
    tracks.scaled(1 / sx, 1 / sy, 1 / sz)
    boom = Mesh().box(-0.15 * u, 0.15 * u, -0.05 * u, 0.05 * u, -1.0 * u, 0)  # scaled (W, B, B) / 10000
    bucket = Mesh().wedge(((0, 0), (0.6 * u, 0.35 * u), (0, u)), -0.5 * u, 0.5 * u)
    antenna = Mesh().box(-50, 50, -50, 50, 0, 1000)
    return {'Chassis': chassis, 'Glass': glass, 'Tracks': tracks, 'Boom': boom, 'Bucket': bucket,
            'Antenna': antenna}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.join(sys.argv[1], 'Models')
    for folder, parts in (('LinkExcavator', excavator()), ('Bulldozer', bulldozer()),
                          ('WheelLoader', wheel_loader())):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for name, mesh in parts.items():
            with open(os.path.join(root, folder, name + '.3ds'), 'wb') as f:
                f.write(mesh.to_3ds(name))


if __name__ == '__main__':
    main()
