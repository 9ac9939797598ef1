/*
 * Reads an ASCII DXF drawing into the header, layer, block and entity lists, and writes those
 * lists back in the same section order. Loading finds each section again from the start of the
 * stream, reads group pairs until ENDSEC, and builds an object at each code-0 group it knows.
 * Layers and blocks are read first because blocks and entities are built with pointers to the
 * Layers and Blocks lists. One pass over ENTITIES reads just one probe point for the scene origin,
 * which may swap the axis order that the second, full entity pass then uses.
 */
#include "FileDXF.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace {
// The priority with which the drawing's first point is offered to the origin in TrySetOrigin.
constexpr uint8_t kOriginPriorityDrawing = 2;
}

TFileDXF::TFileDXF()
    : Header(std::make_unique<TDXFHeader>()),
      Entities(std::make_unique<TDXFEntitiesList>()),
      Layers(std::make_unique<TDXFLayersList>()),
      Blocks(std::make_unique<TDXFBlocksList>()) {}

// Entities refer to layers and blocks: they go first.
TFileDXF::~TFileDXF() {
    Entities.reset();
    // Blocks go before Layers because each block is built holding the Layers list.
    Blocks.reset();
    Layers.reset();
}

void TFileDXF::DoProgress(const std::string& Msg, int Position, int Max) {
    // Nothing is reported when no handler is set.
    if (OnProgress) OnProgress(Msg, std::min(Position, Max), Max);
}

// A log curve from 30 upward, e.g. N = 1024 gives trunc(6.93 × 7) + 30 = 78 and N = 8192 gives 93;
// from N = 12288 on it exceeds 100 and DoProgress reports 100. N is always a positive multiple of
// the report interval here, so the log never sees 0.
int TFileDXF::EntityProgress(int64_t N) { return static_cast<int>(std::trunc(std::log(static_cast<double>(N)) * 7)) + 30; }

bool TFileDXF::FindSection(const std::string& Name) {
    Stream->Seek(0, TSeekOrigin::soBeginning);
    int code = 0;
    std::string value;
    try {
        for (;;) {
            // The loop ends only by finding the section or by a conversion error, such as reaching
            // the end of the stream.
            ReadGroup(code, value);
            if (code != 0 || value != "SECTION") continue;
            // The group right after SECTION must be the name (code 2); otherwise the scan goes on.
            ReadGroup(code, value);
            if (code == 2 && value == Name) return true;
        }
    } catch (const EConvertError&) {
        // Running off the end counts as "section not present".
        return false;
    }
}

void TFileDXF::LoadFromStream(TStream& S, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    try {
        // A conversion error in the base load is ignored so that the sections below are still
        // read.
        TDXFIOObject::LoadFromStream(S, Origin, ToLocal, XIsEasting);
    } catch (const EConvertError&) {
    }
    // ReadGroup and FindSection read through Stream.
    Stream = &S;
    int code = 0;
    std::string value;

    DoProgress("Reading dxf-header...", 1, 100);
    if (FindSection("HEADER")) Header->LoadFromStream(S, Origin, false, XIsEasting);

    DoProgress("Reading tables...", 10, 100);
    if (FindSection("TABLES")) {
        for (;;) {
            ReadGroup(code, value);
            // Only code-0 groups start an object; every other group of an unknown object is passed
            // over here.
            if (code != 0) continue;
            if (value == "ENDSEC") break;
            if (value == "LAYER") {
                auto layer = std::make_unique<TDXFLayer>();
                layer->LoadFromStream(S, Origin, false, XIsEasting);
                Layers->Add(std::move(layer));
            }
        }
    }

    DoProgress("Reading blocks...", 20, 100);
    if (FindSection("BLOCKS")) {
        for (;;) {
            ReadGroup(code, value);
            if (code != 0) continue;
            if (value == "ENDSEC") break;
            if (value == "BLOCK") {
                auto block = std::make_unique<TDXFBlock>(Layers.get(), Blocks.get());
                block->LoadFromStream(S, Origin, false, XIsEasting);
                Blocks->Add(std::move(block));
            }
        }
    }

    DoProgress("Calculating file extents ...", 30, 100);
    if (FindSection("ENTITIES")) {
        for (;;) {
            ReadGroup(code, value);
            if (code != 0) continue;
            if (value == "ENDSEC") break;
            // Only entity types in the probe set can give the origin point; others are skipped.
            if (!DXFProbeClasses().Contains(value)) continue;
            TDXFOrigoPoint probe(Layers.get());
            probe.LoadFromStream(S, Origin, ToLocal, XIsEasting);
            double x = probe.X, y = probe.Y;
            if (Origin.IsSet() && Origin.IsYXOrder(x, y)) {
                // The flipped XIsEasting is the one passed to every entity in the full pass below.
                XIsEasting = !XIsEasting;
                std::swap(x, y);
            }
            Origin.TrySetOrigin(TWorldXYZ{x, y, probe.Z}, kOriginPriorityDrawing, "DXF-BGMAP");
            // Only the first probe point is used.
            break;
        }
    }

    DoProgress("Reading entities...", 30, 100);
    if (FindSection("ENTITIES")) {
        int64_t created = 0;
        for (;;) {
            ReadGroup(code, value);
            if (code != 0) continue;
            if (value == "ENDSEC") break;
            const TDXFEntityFactory make = DXFEntityClasses().Find(value);
            if (!make) {
                DXFDebug("Unsupported entity type " + value);
                continue;
            }
            std::unique_ptr<TDXFEntity> entity = make(Layers.get(), Blocks.get());
            // A BLOCK found among entities is dropped unread; its groups are then skipped by the
            // code-0 test above.
            if (dynamic_cast<TDXFBlock*>(entity.get())) continue;   // blocks exist only in the BLOCKS section
            entity->LoadFromStream(S, Origin, ToLocal, XIsEasting);
            Entities->Add(std::move(entity));
            if (++created % kEntitiesPerReport == 0)
                DoProgress("Reading entities " + std::to_string(created) + "...", EntityProgress(created), 100);
        }
    }

    DoProgress("Done", 100, 100);
    // The pause holds the "Done" message on screen before returning.
    if (DonePauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DonePauseMs));
}

void TFileDXF::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    DoProgress("Ecriture de l'entête...", 1, 100);
    Header->SaveToStream(S);

    DoProgress("Ecriture des tables...", 10, 100);
    // Stream is pointed at S only after the header is written, before the first WriteGroup.
    Stream = &S;
    WriteGroup(0, "SECTION");
    WriteGroup(2, "TABLES");
    WriteGroup(0, "TABLE");
    WriteGroup(2, "LAYER");
    // Group 70 carries the number of layer entries in the table.
    WriteGroup(70, std::to_string(Layers->Count()));
    for (const auto& layer : *Layers) layer->SaveToStream(S);
    WriteGroup(0, "ENDTAB");
    WriteGroup(0, "ENDSEC");

    DoProgress("Ecriture des blocs...", 20, 100);
    WriteGroup(0, "SECTION");
    WriteGroup(2, "BLOCKS");
    for (const auto& block : *Blocks) block->SaveToStream(S);
    WriteGroup(0, "ENDSEC");

    DoProgress("Ecriture des entitées...", 30, 100);
    WriteGroup(0, "SECTION");
    WriteGroup(2, "ENTITIES");
    for (const auto& entity : *Entities) entity->SaveToStream(S);
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "EOF");

    DoProgress("Terminé", 100, 100);
    if (DonePauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DonePauseMs));
}
