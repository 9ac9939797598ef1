// A whole ASCII DXF drawing read into the model of TypesDXF.h / ObjectsDXF.h: the header extents,
// the layer table, the blocks and the entities, with progress reports; and written back.
//
// Every section is searched from the start of the stream (FindSection), so a load scans the file
// up to five times; read it through a memory-held or windowed stream (TFastFileStream).
//
// The first point of the drawing (the first ARC, CIRCLE, INSERT, LINE, POINT, TEXT or VERTEX of
// ENTITIES) is offered to the scene origin as "DXF-BGMAP". When the origin is already set and that
// point's x looks like a northing where an easting was expected, the axis order is taken the other
// way round for the entities (IsYXOrder).
//
// Errors: a conversion error inside a section (a bad code line or number, the end of the stream
// before ENDSEC) leaves LoadFromStream with EConvertError; what was read stays in the lists. A
// missing section is passed over. Loading into a used object appends.
#pragma once
#include "ObjectsDXF.h"

#include <functional>
#include <string>

class TFileDXF : public TDXFIOObject {
public:
    using TDXFProgressEvent = std::function<void(const std::string& Msg, int Position, int Max)>;

    TFileDXF();
    ~TFileDXF() override;

    std::unique_ptr<TDXFHeader> Header;
    std::unique_ptr<TDXFEntitiesList> Entities;
    std::unique_ptr<TDXFLayersList> Layers;
    std::unique_ptr<TDXFBlocksList> Blocks;
    TDXFProgressEvent OnProgress;
    // The pause after "Done" that lets the progress window show it (ms).
    int DonePauseMs = 25;

    void LoadFromStream(TStream& Stream, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    // Header, the layer table, blocks and entities, ending with the end-of-file group so that
    // other programs read it.
    void SaveToStream(TStream& Stream) override;
    // Positions above Max are reported as Max.
    void DoProgress(const std::string& Msg, int Position, int Max);
    // From the start of the stream: true with the stream after the section's name.
    bool FindSection(const std::string& Name);

    // The progress position after N entities (reported at every 1024th).
    static int EntityProgress(int64_t N);
    static constexpr int kEntitiesPerReport = 1024;
};
