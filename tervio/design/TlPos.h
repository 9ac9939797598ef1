// Line samples of a road or line design, and the record-list pattern every station-keyed list
// of the design model shares (line samples, cross sections, layer structures, reader records).
//
// A list keeps its records in order of insertion and has one cursor. Records go in and come
// out as copies. Nothing sorts or checks stations: the readers append in increasing station.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LargePages.h"

// An ordered list of records with a cursor. Stored contiguously; the cursor is an index, so a
// walk costs no pointer chasing and the guidance step's linear scans stay cache-friendly.
template <class Record>
class TCursorList {
public:
    static constexpr int32_t kNoCursor = -1;

    // The copy becomes the new tail; the cursor stays on its record.
    void Append(const Record& record) {
        Items.push_back(record);
        ++Revision;
    }
    // The copy becomes the new head; the cursor stays on its record.
    void Prepend(const Record& record) {
        Items.insert(Items.begin(), record);
        ++Revision;
        if (Cursor != kNoCursor) ++Cursor;
    }
    // Inserts a copy right after the cursor's record (the new tail when the cursor was on the
    // tail); the cursor stays. False, and nothing inserted, without a cursor.
    bool InsertAfter(const Record& record) {
        if (Cursor == kNoCursor) return false;
        Items.insert(Items.begin() + Cursor + 1, record);
        ++Revision;
        return true;
    }
    // Removes the cursor's record; the cursor becomes empty. Without a cursor nothing happens.
    void DeleteCurrent() {
        if (Cursor == kNoCursor) return;
        Items.erase(Items.begin() + Cursor);
        ++Revision;
        Cursor = kNoCursor;
    }
    bool First() {
        if (Items.empty()) return false;
        Cursor = 0;
        return true;
    }
    bool Last() {
        if (Items.empty()) return false;
        Cursor = static_cast<int32_t>(Items.size()) - 1;
        return true;
    }
    bool Next() {
        if (Cursor == kNoCursor || Cursor + 1 >= static_cast<int32_t>(Items.size())) return false;
        ++Cursor;
        return true;
    }
    bool Prev() {
        if (Cursor == kNoCursor || Cursor == 0) return false;
        --Cursor;
        return true;
    }
    // Copies the cursor's record. False, destination untouched, without a cursor.
    bool Get(Record& record) const {
        if (Cursor == kNoCursor) return false;
        record = Items[Cursor];
        return true;
    }
    // Replaces the cursor's record. False, nothing changed, without a cursor.
    bool Overwrite(const Record& record) {
        if (Cursor == kNoCursor) return false;
        Items[Cursor] = record;
        ++Revision;
        return true;
    }
    bool IsEmpty() const { return Items.empty(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    bool HasCursor() const { return Cursor != kNoCursor; }
    int32_t CursorIndex() const { return Cursor; }
    // Read access by position, for callers that scan the whole list without moving the cursor.
    const Record& At(int32_t index) const { return Items[index]; }

protected:
    // Station search shared by the interpolating lookups: from the cursor (or the head) step
    // back while the record's station is above `station`, then forward while it is below. The
    // cursor stays on the record found, so the next lookup near the same station is a few steps.
    // Returns the index found, or kNoCursor for an empty list.
    template <class StationOf>
    int32_t SeekStation(double station, StationOf stationOf) {
        if (Items.empty()) return kNoCursor;
        int32_t i = Cursor == kNoCursor ? 0 : Cursor;
        while (i > 0 && stationOf(Items[i]) > station) --i;
        const int32_t last = static_cast<int32_t>(Items.size()) - 1;
        while (i < last && stationOf(Items[i]) < station) ++i;
        Cursor = i;
        return i;
    }

    std::vector<Record> Items;
    int32_t Cursor = kNoCursor;
    // Counts the changes to the records through the methods above, so that a derived list can
    // tell whether something it derived from them is still current.
    uint64_t Revision = 0;
};

// One line sample: eight doubles, in the order of the design model.
struct TPosRecord {
    double Station = 0;          // m along the line
    double CrossfallLeft = 0;    // %, positive rises away from the line
    double CrossfallRight = 0;   // %, positive rises away from the line
    double Height = 0;           // m, design height on the line
    double X = 0;                // m, world northing
    double Y = 0;                // m, world easting
    double Direction = 0;        // gon, towards increasing station, from X towards Y, 0..400
    double Spare = 0;            // carried along, never interpreted
};

// The side chosen in the line-selection dialog for a LIN file: it decides which crossfall
// applies when the tool is on the line itself (offset rounds to 0 mm).
inline constexpr int32_t kLineSideLeft = 8;
inline constexpr int32_t kLineSideRight = 16;

// Result of FindNearest, the guidance step's question to a line.
struct TNearestSample {
    TPosRecord Sample;        // the nearest sample with Station := foot-point station and
                              // Height := design height at the point's side offset
    double Offset = 0;        // m, positive right of the line looking towards increasing station
    double LineHeight = 0;    // m, height on the line at the foot point (grade applied)
    double Crossfall = 0;     // %, crossfall of the side used
};

class TListPos : public TCursorList<TPosRecord> {
public:
    // Copies the cursor's sample. Without a cursor: an all-zero sample and false.
    bool Get(TPosRecord& sample) const;

    // Sets every Direction from the bearing to the following sample, in (0, 400] gon. The last
    // sample repeats the one before; a lone sample gets 0. The cursor does not move.
    void ComputeDirections();

    // Nearest sample to the world point (x north, y east), with side offset, station and design
    // height. Ties go to the sample nearest the head. The cursor ends on the tail.
    // An empty list answers false and only zeroes the two crossfalls of result.Sample; the
    // other fields keep what they held, so a caller that ignores the flag sees stale values.
    // `lineSideChoice`: kLineSideLeft applies the left crossfall on the line itself.
    bool FindNearest(double x, double y, TNearestSample& result, int32_t lineSideChoice = kLineSideRight);

private:
    // A 2D tree over the sample positions for FindNearest, built on the first query after the
    // samples changed: the query then visits a few dozen samples instead of all of them. Its
    // answer is the scan's: the nearest sample, the one nearest the head among equally near ones.
    //
    // The tree is complete and implicit: node k has the children 2k+1 and 2k+2. The way down
    // follows the split planes alone, a small array that stays in the nearest caches, so that
    // the next node is known a few cycles after the last; the bounding boxes of the children,
    // which decide what is left for later and what is never looked at, are read beside that
    // walk, not on it. The leaves are buckets of up to kLeafSlots samples with their
    // coordinates side by side (all X, then all Y) and their sample indices in the same block,
    // scanned without branches.
    //
    // In front of the tree, a grid of square cells a few sample spacings wide: a cell knows the
    // short run of samples (consecutive in the list) among which the nearest sample of every
    // point inside it lies, so that most queries are a hash probe and one short scan. A cell's
    // run is worked out with the tree on the first query that falls into it and kept; a cell
    // whose candidates do not make such a run (a line that turns back on itself, a point far
    // out) is kept as one the tree answers.
    static constexpr size_t kLeafSlots = 32;
    struct TNearestSplit {
        // The median coordinate on the split axis, +infinity on the other: the way down goes to
        // the second child when either coordinate reaches its value. Rounded: it only steers.
        float X, Y;
    };
    struct alignas(64) TNearestNode {
        double MinX[2], MaxX[2], MinY[2], MaxY[2];   // boxes of the children 2k+1 and 2k+2
    };
    // What the foot-point step needs of a sample, side by side in two cache lines: the sample
    // itself, the reference directions behind it and ahead of it (the bearing from the sample
    // before, to the sample after, or the sample's own direction at an end) and the grades to
    // the sample before and after, where their stations lie far enough apart.
    struct alignas(128) TNearestAnswer {
        TPosRecord Sample;
        double RefBehind, RefAhead;
        double GradeBehind, GradeAhead;
        bool HasGradeBehind, HasGradeAhead;
    };
    struct alignas(64) TNearestLeaf {
        double X[kLeafSlots], Y[kLeafSlots];   // NaN pads
        int32_t Sample[kLeafSlots];            // sample indices
    };
    // A grid cell seen by a query: the samples First .. First + Count - 1 hold the nearest
    // sample of every point in the cell; Count 0 when the tree answers for the cell. Where in
    // that run the nearest sample of a point lies is guessed, so that its answer block can be
    // asked for beside the run's positions: about AlongX * (x - centre x) + AlongY * (y - centre
    // y) + Start samples after First.
    struct alignas(32) TNearestCell {
        uint64_t Key;   // the cell's number + 1; 0 marks an empty slot
        uint32_t First, Count;
        float AlongX, AlongY, Start;
    };
    // The most samples a cell's run may have: one mask of the scan holds them all.
    static constexpr uint32_t kCellRun = 32;
    struct TNearestIndex {
        std::vector<TNearestSplit> Splits;   // the inner nodes, 2^depth - 1 of them
        std::vector<TNearestNode> Nodes;     // the same nodes' children's boxes
        std::vector<TNearestLeaf, platform::LargePageAllocator<TNearestLeaf>> Leaves;   // 2^depth of them
        size_t LeafUsed = 0;                 // slots in use in the fullest leaf, rounded up to even
        std::vector<TNearestAnswer, platform::LargePageAllocator<TNearestAnswer>> Answers;   // one a sample
        std::vector<double> XY;              // the sample positions (x, y) in list order, then kCellRun NaN pads
        // The grid: cell (i, j) covers OriginX + [i, i + 1) * CellSize by OriginY + [j, j + 1)
        // * CellSize; CellScale 0 without a grid.
        double OriginX = 0, OriginY = 0, CellSize = 0, CellScale = 0;
        std::vector<TNearestCell, platform::LargePageAllocator<TNearestCell>> Cells;   // open addressing
        size_t CellsUsed = 0;
        size_t CellsMax = 0;                 // the most slots the table grows to
        int CellShift = 64;                  // 64 - log2 of the slots
        uint64_t Revision = ~uint64_t{0};    // the list revision it was built for
        size_t Count = 0;
        bool Usable = false;                 // false when a coordinate is not finite
    };
    // Below this many samples a scan is as fast as the tree.
    static constexpr int32_t kIndexedFrom = 32;
    void FillAnswer(size_t i, TNearestAnswer& answer) const;
    void BuildIndex();
    // The nearest sample's index, its distance and its position (the copy in its leaf, read
    // while its block is still on its way).
    void SearchIndex(double x, double y, int32_t& best, double& bestD, double& bestX, double& bestY) const;
    // The same from the point's grid cell; false when the cell cannot answer (the tree does).
    bool SearchCell(double x, double y, int32_t& best, double& bestD, double& bestX, double& bestY);
    // Works out and keeps the cell (i, j) of `key`; its place in the table.
    [[gnu::noinline]] const TNearestCell* AddCell(uint64_t i, uint64_t j, uint64_t key);
    // The run of cell (i, j) and its guess: false when there is none short enough.
    bool SettleCell(uint64_t i, uint64_t j, TNearestCell& cell) const;
    // The samples within distance `r` of (x, y) into `found`; false, when more than `limit`.
    bool SamplesWithin(double x, double y, double r, size_t limit, std::vector<int32_t>& found) const;
    TNearestIndex Index;
};

// Bearing from (fromX, fromY) to (toX, toY) in gon, from X towards Y, in (0, 400]; 200 when the
// two points coincide.
double BearingGon(double fromX, double fromY, double toX, double toY);
