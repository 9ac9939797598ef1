// The form of the receiver sentences that a position, a heading or a quality is read from.
//
// The problem: a sentence cut short on the line, without its line end, runs straight into the next
// one. The framers keep the inner '$' (a receiver's text may hold one), so the joined line carries
// the second sentence's "*hh", and about one such line in 256 matches it. Read as one sentence, its
// fields stand at the wrong places: the latitude reads "52$PNCTGGA", and every field after it is a
// field of the second sentence counted from the wrong index, so the machine would jump by metres to
// thousands of kilometres with a valid fix quality.
//
// The rule: a sentence is whole only when its checksum holds (platform/NmeaChecksum.h) and it has
// its form. A sentence of a kind the program reads has its kind's number of fields, each field read
// as a number is wholly a number in the range the kind allows (no unit, no blank, no second sign),
// each field read as a letter is one of its letters, and every other field holds no delimiter of a
// sentence ('$', '#', '*'). A field the receiver leaves empty (no fix, no heading) stays allowed. Any
// '$' sentence or '#' log starts with its address: capital letters and digits. A line that fails is
// dropped before it is recorded, as one with a bad checksum is. Lines of other kinds are not judged
// beyond their address.
#pragma once
#include <string_view>

// The whole field is one decimal number within [lowest, highest]: an optional sign, digits with at
// most one '.', nothing else. Empty is no number.
bool IsNumberIn(std::string_view field, double lowest, double highest);

// Whether a line has the form of its kind. `localGrid`: the receiver writes local-grid coordinates
// (GpsJavadStyle 2), so the coordinate fields hold plain numbers rather than degrees and minutes.
bool HasSentenceForm(std::string_view line, bool localGrid);
