// One position as it travels from a receiver reader to guidance, as a value.
//
// A reader stores what a sentence says in its receiver record (GPS.h); once a position is
// complete (transformed, quality decided) the reader hands it on as a TLocalPosition: the WGS84
// fix as the receiver reported it, completed with the local X/Y/Z of the project's
// transformation. Guidance takes that value as its argument and never goes back to the receiver
// record for the position it was handed.
#pragma once
#include "Clock.h"
#include "GPS.h"

#include <cstddef>
#include <cstdint>

// What the receiver said about one epoch.
struct TPositionFix {
    platform::Millis TimeMs = 0;          // steady-clock time the position was handed on
    double Latitude = 0.0, Longitude = 0.0;   // WGS84 degrees
    double Height = 0.0;                  // m, as the receiver reports it
    double GeoidSep = 0.0;                // m, 0 when the source has none
    int32_t Quality = 0;                  // kQuality* of GPS.h
    double HeadingGon = kNoHeading;       // kNoHeading: none
    size_t Receiver = kPositionRecord;    // kPositionRecord or kDirectionRecord
};

// The fix with its local-grid coordinates (X north, Y east, Z height, offsets applied).
struct TLocalPosition {
    TPositionFix Fix;
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// The position a receiver record holds now, as the value that travels on.
inline TLocalPosition LocalPositionOf(const aGPS& r, size_t receiver, platform::Millis now) {
    TLocalPosition p;
    p.Fix.TimeMs = now;
    p.Fix.Latitude = r.Latitude;
    p.Fix.Longitude = r.Longitude;
    p.Fix.Height = r.Height;
    p.Fix.GeoidSep = r.GeoidSep;
    p.Fix.Quality = r.Quality;
    p.Fix.HeadingGon = r.Heading;
    p.Fix.Receiver = receiver;
    p.X = r.X;
    p.Y = r.Y;
    p.Z = r.Z;
    return p;
}
