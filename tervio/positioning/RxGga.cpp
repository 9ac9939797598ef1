/*
 * Fills a position record's shared GGA fields from one sentence for the family parsers. Fields 2
 * to 13 are read in three sections, so a strict number that fails to convert stops only its own
 * section. The caller gets the split fields back and can read family fields after field 13 without
 * splitting again.
 */
#include "RxGga.h"

#include "Numbers.h"

std::vector<std::string_view> ReadGgaFields(aGPS& r, std::string_view line, GgaNumbers numbers) {
    const std::vector<std::string_view> f = SplitFields(SentenceBody(line));
    // The latitude section.
    r.Latitude = ParseNmeaAngle(FieldAt(f, 2), 2);
    // TransformPending is set once latitude is read, even if the next section is abandoned.
    r.TransformPending = 1;
    if (FieldAt(f, 3).starts_with('S')) r.Latitude = -r.Latitude;
    // The section from the longitude to the geoid separation.
    [&] {
        r.Longitude = ParseNmeaAngle(FieldAt(f, 4), 3);
        if (FieldAt(f, 5).starts_with('W')) r.Longitude = -r.Longitude;
        // Only the first character of the fix field counts; e.g. "4x" gives fix type 4 in every
        // mode.
        const std::string_view fix = FieldAt(f, 6).substr(0, 1);
        if (numbers == GgaNumbers::StrictFixAndSats) {
            const std::optional<int32_t> digit = StrictInt(fix);
            if (!digit) return;
            r.FixType = *digit;
        } else {
            // Non-strict modes take a leading digit or fall back to 0.
            r.FixType = !fix.empty() && fix[0] >= '0' && fix[0] <= '9' ? fix[0] - '0' : 0;
        }
        // At most two characters are read, so "123" gives 12.
        const std::string_view sats = FieldAt(f, 7).substr(0, 2);
        if (numbers == GgaNumbers::Tolerant) {
            r.GpsSVs = ParseLeadingInt(sats);
        } else {
            const std::optional<int32_t> n = StrictInt(sats);
            if (!n) return;
            r.GpsSVs = *n;
        }
        r.Dop = FieldFloat(FieldAt(f, 8));
        r.Height = FieldFloat(FieldAt(f, 9));
        r.GeoidSep = FieldFloat(FieldAt(f, 11));
    }();
    // The correction-age section (and the family's own fields after it).
    r.CorrectionAge = FieldFloat(FieldAt(f, 13));
    return f;
}
