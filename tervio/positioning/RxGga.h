// The fields every GGA-like sentence shares ($GPGGA of the several receiver families, $PNCTGGA),
// read the way each family's parser reads them. Internal to the receiver family files.
#pragma once
#include "ReceiverInput.h"

inline constexpr size_t kMinGgaChars = 50;   // shorter GGA-like sentences hold no position

enum class GgaNumbers {
    Tolerant,          // every field converts; a bad number reads as 0
    StrictSats,        // the satellite count (first two characters) must be an integer
    StrictFixAndSats,  // also the fix digit; a one-digit count is read alone
};

// Reads fields 2..13 into the record in three sections (latitude; longitude to geoid separation;
// correction age). A strict field that does not convert abandons the rest of its section only.
// Latitude and longitude set TransformPending. Returns the fields for the caller's extra reads.
std::vector<std::string_view> ReadGgaFields(aGPS& r, std::string_view line, GgaNumbers numbers);
