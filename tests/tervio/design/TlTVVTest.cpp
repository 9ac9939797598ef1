/*
 * Checks station-based interpolation in two record lists. TListTVV holds cross sections, each a
 * numbered set of points with offset, slope, height and names. TListOVB holds layer records of
 * plain values. Each list keeps a cursor that lookups move and leave on the record used, so a
 * result at a duplicated station depends on where the previous call left it. Helpers build records
 * whose values grow steadily with point number, so expected results are simple linear blends.
 */
#include "TlOVB.h"
#include "TlTVV.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A section whose point i (1-based) has offset i * scale, slope i and height base + i.
TTVVRecord Section(double station, int32_t count, double scale, double base, const char* tag = "") {
    // Points hold offset, slope and height in that order. Each PointNames entry pairs "L<n>" with
    // tag + n, and tests read the second as Name, for example "b1".
    TTVVRecord r;
    r.Station = station;
    r.PointCount = count;
    r.CentreIndex = 2;
    r.LeadValue = station + 0.5;
    for (int32_t i = 0; i < count; ++i) {
        r.Points[i] = {scale * (i + 1), double(i + 1), base + i + 1};
        r.PointNames[i] = {"L" + std::to_string(i + 1), std::string(tag) + std::to_string(i + 1)};
    }
    return r;
}

// At stations 0, 10 and 20, point 1's offsets are 1, 2, 3 and point 3's heights are 103, 113, 123;
// these are the values the tables blend.
TListTVV ThreeSections() {
    TListTVV list;
    list.Append(Section(0, 3, 1, 100, "a"));
    list.Append(Section(10, 3, 2, 110, "b"));
    list.Append(Section(20, 3, 3, 120, "c"));
    return list;
}

// SectionAt returns true only when it blends two sections, including t = 1 on a later one; before
// the first, on the first and past the last it copies. At 17.5, t = 0.75 between 10 and 20, so
// offset 2 + 0.75 = 2.75 and height 113 + 7.5 = 120.5. Every row gets the queried Station.
TEST(TListTVV, SectionAtInterpolatesBetweenNeighboursAndCopiesOutside) {
    struct Row {
        double station;
        bool interpolated;
        double offset1, height3;   // point 1's offset, point 3's height
        const char* name1;         // names come from the later (or only) section
    };
    const Row rows[] = {
        {-5, false, 1, 103, "a1"},   // before the first
        {0, false, 1, 103, "a1"},    // on the first: a copy, not an interpolation
        {5, true, 1.5, 108, "b1"},
        {10, true, 2, 113, "b1"},    // on a later section: t = 1
        {17.5, true, 2.75, 120.5, "c1"},
        {20, true, 3, 123, "c1"},
        {25, false, 3, 123, "c1"},   // beyond the last
    };
    TListTVV list = ThreeSections();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.station);
        TTVVRecord s;
        EXPECT_EQ(list.SectionAt(row.station, s), row.interpolated);
        EXPECT_EQ(s.Station, row.station);
        EXPECT_DOUBLE_EQ(s.Points[0].Offset, row.offset1);
        EXPECT_DOUBLE_EQ(s.Points[2].Height, row.height3);
        EXPECT_EQ(s.PointNames[0].Name, row.name1);
        EXPECT_EQ(s.PointCount, 3);
    }
}

// A lookup at 15 leaves the cursor on the section at 20 (index 2); a lookup at 3 then moves back
// from there to index 1.
TEST(TListTVV, CursorStaysOnTheSectionFound) {
    TListTVV list = ThreeSections();
    TTVVRecord s;
    list.SectionAt(15, s);
    EXPECT_EQ(list.CursorIndex(), 2);
    list.SectionAt(3, s);   // steps back from there
    EXPECT_EQ(list.CursorIndex(), 1);
    list.SectionAt(-1, s);
    EXPECT_EQ(list.CursorIndex(), 0);
}

// A kNoHeight point stays kNoHeight when either neighbour has it, while other points blend
// normally: point 1 at 15 is 111 + 0.5 × 10 = 116.
TEST(TListTVV, MissingHeightsStayMissingExceptInPointHeightAt) {
    TListTVV list = ThreeSections();
    TTVVRecord mid = Section(10, 3, 2, 110, "b");
    mid.Points[1].Height = kNoHeight;
    list.First();
    list.Next();
    list.Overwrite(mid);
    TTVVRecord s;
    ASSERT_TRUE(list.SectionAt(5, s));
    EXPECT_EQ(s.Points[1].Height, kNoHeight);
    ASSERT_TRUE(list.SectionAt(15, s));
    EXPECT_EQ(s.Points[1].Height, kNoHeight);
    EXPECT_DOUBLE_EQ(s.Points[0].Height, 116);
    // The reader's own lookup interpolates the marker like any number.
    EXPECT_DOUBLE_EQ(list.PointHeightAt(2, 5), 102 + (kNoHeight - 102) * 0.5);
    // PointHeightAt takes a 1-based point number and returns the end section's height outside the
    // stations. Numbers 0 and 101 give kNoHeight, and an empty list gives 0.
    EXPECT_DOUBLE_EQ(list.PointHeightAt(3, 25), 123);
    EXPECT_DOUBLE_EQ(list.PointHeightAt(1, -3), 101);
    EXPECT_EQ(list.PointHeightAt(0, 5), kNoHeight);
    EXPECT_EQ(list.PointHeightAt(101, 5), kNoHeight);
    TListTVV empty;
    EXPECT_EQ(empty.PointHeightAt(1, 5), 0);
}

TEST(TListTVV, LaterSectionDecidesCountAndNames) {
    TListTVV list;
    list.Append(Section(0, 2, 1, 100, "a"));
    list.Append(Section(10, 4, 2, 110, "b"));
    TTVVRecord s;
    ASSERT_TRUE(list.SectionAt(5, s));
    EXPECT_EQ(s.PointCount, 4);
    EXPECT_EQ(s.PointNames[3].Name, "b4");
    // LeadValue is the later section's 10.5, not a blend of 0.5 and 10.5.
    EXPECT_EQ(s.LeadValue, 10.5);
    // Point 4 pairs with the earlier section's unused (zero) point 4.
    EXPECT_DOUBLE_EQ(s.Points[3].Offset, 4);
    EXPECT_DOUBLE_EQ(s.Points[3].Height, 57);
}

// Stations 10 and 10 would give t = 0 / 0. Instead, moving back from the section at 20, the lookup
// returns the later one at 10 (scale 3, base 130) outright: offset 3, height 131.
TEST(TListTVV, TwoSectionsAtOneStationGiveTheLaterWithoutNaN) {
    TListTVV list;
    list.Append(Section(0, 3, 1, 100));
    list.Append(Section(10, 3, 2, 110));
    list.Append(Section(10, 3, 3, 130));
    list.Append(Section(20, 3, 4, 140));
    TTVVRecord s;
    list.SectionAt(15, s);   // cursor on the section at 20
    ASSERT_TRUE(list.SectionAt(10, s));
    EXPECT_EQ(list.CursorIndex(), 2);
    EXPECT_DOUBLE_EQ(s.Points[0].Offset, 3);
    EXPECT_DOUBLE_EQ(s.Points[0].Height, 131);
    EXPECT_DOUBLE_EQ(list.PointHeightAt(1, 10), 131);
}

// Without records, SectionAt resets the output to a one-point default section with centre index 1,
// height 0 and no names, but still writes the queried station. Get without a cursor gives the same
// default with station 0.
TEST(TListTVV, EmptyListAndMissingCursorGiveTheDefaultSection) {
    TListTVV list;
    TTVVRecord s = Section(3, 3, 1, 1);
    EXPECT_FALSE(list.SectionAt(7, s));
    EXPECT_EQ(s.CentreIndex, 1);
    EXPECT_EQ(s.PointCount, 1);
    EXPECT_EQ(s.Station, 7);
    EXPECT_EQ(s.Points[0].Height, 0);
    EXPECT_EQ(s.PointNames[0].Name, "");
    s = Section(3, 3, 1, 1);
    EXPECT_FALSE(list.Get(s));
    EXPECT_EQ(s.PointCount, 1);
    EXPECT_EQ(s.Station, 0);
}

// InsertAfter needs a cursor and leaves it in place. After the tail the new section becomes the
// tail; after the head it becomes second, here station 5 behind 0.
TEST(TListTVV, InsertAfterTheTailMakesTheNewTail) {
    TListTVV list;
    EXPECT_FALSE(list.InsertAfter(Section(1, 1, 1, 1))) << "no cursor";
    list.Append(Section(0, 1, 1, 1));
    list.Append(Section(10, 1, 1, 1));
    list.Last();
    ASSERT_TRUE(list.InsertAfter(Section(20, 1, 1, 1)));
    TTVVRecord s;
    list.Get(s);
    EXPECT_EQ(s.Station, 10) << "the cursor stays";
    ASSERT_TRUE(list.Next());
    list.Get(s);
    EXPECT_EQ(s.Station, 20);
    EXPECT_FALSE(list.Next());
    list.First();
    ASSERT_TRUE(list.InsertAfter(Section(5, 1, 1, 1)));
    list.Next();
    list.Get(s);
    EXPECT_EQ(s.Station, 5);
    EXPECT_EQ(list.Count(), 4);
}

// Slot i gets base + i before the station and placement slots are overwritten, so the remaining
// slots step by 1 and a blend shifts them all alike.
TOVBRecord Layers(double station, double base, double placement) {
    TOVBRecord r;
    for (size_t i = 1; i < r.Values.size(); ++i) r.Values[i] = base + double(i);
    r.Values[TOVBRecord::kStation] = station;
    r.Values[TOVBRecord::kPlacement] = placement;
    return r;
}

// Every slot except the placement code is blended; placement comes from the later record (2 at
// 2.5, 4 at 15). At 15, between the second record at 10 (slot 1 = 21) and 20 (31), t = 0.5 gives
// 26, with slot 11 at 36. The two rows at 10 differ by cursor: after 2.5 the first record there
// (11, 2) comes back, after 15 the second (21, 3).
TEST(TListOVB, LayersAtInterpolatesAllButThePlacementCode) {
    TListOVB list;
    TOVBRecord got = Layers(1, 1, 1);
    // An empty list fails but still writes the station into slot 0 and zeros other slots; slot 5
    // was 6.
    EXPECT_FALSE(list.LayersAt(12, got));
    EXPECT_EQ(got.Values[0], 12);
    EXPECT_EQ(got.Values[5], 0);

    list.Append(Layers(0, 0, 1));
    list.Append(Layers(10, 10, 2));
    list.Append(Layers(10, 20, 3));
    list.Append(Layers(20, 30, 4));
    struct Row {
        double station;
        bool interpolated;
        double value1, placement;
    };
    const Row rows[] = {
        {-1, false, 1, 1}, {0, false, 1, 1}, {2.5, true, 3.5, 2}, {10, true, 11, 2}, {15, true, 26, 4},
        {10, true, 21, 3},   // cursor on the later of two records at one station: that record
        {30, false, 31, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.station);
        ASSERT_EQ(list.LayersAt(row.station, got), row.interpolated);
        EXPECT_EQ(got.Values[0], row.station);
        EXPECT_DOUBLE_EQ(got.Values[1], row.value1);
        EXPECT_DOUBLE_EQ(got.Values[11], row.value1 + 10);
        EXPECT_EQ(got.Values[TOVBRecord::kPlacement], row.placement);
        EXPECT_FALSE(std::isnan(got.Values[8]));
    }
}

}  // namespace
