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
// its form. A sentence of a kind the program reads has its kind's number of fields; each field that
// some reader reads is what that reader reads right (a whole number in what the format allows, no
// unit, no blank, no second sign; a letter among its letters; degrees and minutes as the format
// writes them), and every other field (time, units, reference station, ...) only holds no delimiter
// of a sentence ('$', '#', '*'). The ranges are those of the formats, not of a usual receiver: a
// form rule that refused a sentence a working receiver sends would stop it guiding. A field the
// receiver leaves empty (no fix, no heading), or a label left without its number ("EHT"), stays
// allowed. Any '$' sentence or '#' log starts with its address: capital letters and digits. A line
// that fails is dropped before it is recorded, as one with a bad checksum is. Lines of other kinds
// are not judged beyond their address.
//
// A line joined from a cut sentence and a whole '$' sentence or '#' log therefore always fails: the
// second one's '$' or '#' stands inside a field or the address. Runs into a GRIL message, which
// has no delimiter, fail by their field count or by a field that a reader reads.
#pragma once
#include <string_view>

// The whole field is one decimal number within [lowest, highest]: an optional sign, digits with at
// most one '.', nothing else. Empty is no number.
bool IsNumberIn(std::string_view field, double lowest, double highest);

// Whether a line has the form of its kind. `localGrid`: the receiver writes local-grid coordinates
// (GpsJavadStyle 2), so the coordinate fields hold plain numbers rather than degrees and minutes.
bool HasSentenceForm(std::string_view line, bool localGrid);

// Whether a line is one whole GGA sentence, as the NTRIP caster is given the rover's position: it
// starts with a GGA address ("$GPGGA,", any talker), a present "*hh" matches, and it has the form
// of a GGA in degrees and minutes. A line that merely holds a GGA (a cut sentence run into a whole
// one) is not.
bool IsWholeGga(std::string_view line);
