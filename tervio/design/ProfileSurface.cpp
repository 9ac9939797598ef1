/*
 * Builds the eight triangles of a profile surface from two centre-line points and its widths and
 * rises, turns them into DXF text, and names and writes the design file. ProfileFaces takes every
 * edge point from ProfileSideOffset, and ProfileDxfText prints every coordinate through
 * ProfileNumber. WriteFileAtomically replaces the target only after the whole text has gone to a
 * temporary file.
 */
#include "ProfileSurface.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

TWorldXYZ ProfileSideOffset(const TWorldXYZ& P1, const TWorldXYZ& P2, const TWorldXYZ& P, double w) {
    // The right-hand normal of the direction P1 -> P2 in (X north, Y east): the angle
    // theta = atan2(dX, dY) + pi/2 with dX = P1.X - P2.X, dY = P1.Y - P2.Y, whose sine and cosine
    // are dY / d and -dX / d. Taken from the differences, a line along an axis gives exact offsets.
    // Two equal points give theta = pi/2 (north); the left side is the right side negated.
    const double dX = P1.X - P2.X, dY = P1.Y - P2.Y;
    const double d = std::hypot(dX, dY);
    // With P1 = (0, 0) and P2 = (10, 0), heading north: dX = -10, dY = 0, d = 10, so sinT = 0 and
    // cosT = 1, and w = 2 moves P to Y + 2, which is east and so the right side.
    const double sinT = d > 0 ? dY / d : 1.0, cosT = d > 0 ? -dX / d : 0.0;
    return {P.X + sinT * w, P.Y + cosT * w, P.Z};
}

TProfileFaces ProfileFaces(const TWorldXYZ& P1, const TWorldXYZ& P2, const TProfileDimensions& d) {
    const auto right = [&](const TWorldXYZ& p, double w, double rise) {
        TWorldXYZ q = ProfileSideOffset(P1, P2, p, w);
        q.Z += rise;
        return q;
    };
    const auto left = [&](const TWorldXYZ& p, double w, double rise) { return right(p, -w, rise); };
    const TWorldXYZ p1r1 = right(P1, d.R1, 0), p2r1 = right(P2, d.R1, 0);
    const TWorldXYZ p1l1 = left(P1, d.L1, 0), p2l1 = left(P2, d.L1, 0);
    // The outer edges lie L1 + L2 or R1 + R2 from the line and are raised by L2U or R2U; with the
    // defaults they lie 3.6 m out and 1.8 m up.
    const TWorldXYZ p1lo = left(P1, d.L1 + d.L2, d.L2U), p2lo = left(P2, d.L1 + d.L2, d.L2U);
    const TWorldXYZ p1ro = right(P1, d.R1 + d.R2, d.R2U), p2ro = right(P2, d.R1 + d.R2, d.R2U);
    // Two triangles cover each of four strips: centre to R1, centre to L1, L1 to the left outer
    // edge, and R1 to the right outer edge.
    return {{
        {{P1, p1r1, P2}},
        {{p1r1, P2, p2r1}},
        {{P1, p1l1, P2}},
        {{p1l1, P2, p2l1}},
        {{p1l1, p1lo, p2l1}},
        {{p2l1, p2lo, p1lo}},
        {{p1r1, p1ro, p2r1}},
        {{p2r1, p2ro, p1ro}},
    }};
}

std::string ProfileNumber(double v) {
    if (v == 0) v = 0;   // no "-0"
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string ProfileDxfText(const TProfileFaces& faces) {
    std::string s;
    const auto line = [&s](const std::string& t) { s += t + "\r\n"; };
    line("0");
    line("SECTION");
    line("2");
    line("ENTITIES");
    for (const TProfileFace& f : faces) {
        line("0");
        line("3DFACE");
        // Corner c takes the group codes 10 + c, 20 + c and 30 + c for X, Y and Z; only three
        // corners are written per face.
        for (int c = 0; c < 3; ++c) {
            const TWorldXYZ& p = f.Corner[static_cast<size_t>(c)];
            line(std::to_string(10 + c));
            line(ProfileNumber(p.X));
            line(std::to_string(20 + c));
            line(ProfileNumber(p.Y));
            line(std::to_string(30 + c));
            line(ProfileNumber(p.Z));
        }
    }
    line("0");
    line("ENDSEC");
    line("0");
    line("EOF");
    return s;
}

std::string ProfileFileName(const std::string& machineId, const std::tm& t) {
    std::string id = machineId;
    for (size_t i = 0; i < id.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) id[i] = '_';
    }
    // The search goes on from the replaced pair, so "..." becomes "__." and "...." becomes "____".
    for (size_t at = id.find(".."); at != std::string::npos; at = id.find("..", at)) id.replace(at, 2, "__");
    char stamp[80];
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    std::snprintf(stamp, sizeof stamp, "_%d.%d.%d_%d.%d.%d.DXF", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return id + stamp;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    // The process id keeps two processes that write the same path from sharing one temporary file,
    // which sits beside the target.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create " + temp + ": " + std::strerror(errno);
            return false;
        }
        out << text;
        out.flush();
        if (!out) {
            error = "cannot write " + temp;
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // An existing file at path is replaced. On failure the temporary file is removed, and ec then
    // holds the result of that removal, after the message has already been built.
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot rename " + temp + " to " + path + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}
