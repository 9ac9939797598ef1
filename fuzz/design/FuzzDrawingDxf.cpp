// The DXF drawing reader (TFileDXF) over arbitrary bytes held in memory. Whatever the bytes, the
// load ends (with or without a conversion error) without a fault; a stream that hands out single
// bytes reads the same model as one that offers its bytes in one piece; and a drawing that loaded
// writes out as text that loads back to the same kinds and points.
#include "FileDXF.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A stream that offers no bytes in memory, so the line reader goes byte by byte.
class ByteStream final : public TStream {
public:
    explicit ByteStream(std::string_view bytes) : inner_(bytes) {}
    int64_t Read(void* b, int64_t n) override { return inner_.Read(b, n); }
    int64_t Write(const void* b, int64_t n) override { return inner_.Write(b, n); }
    int64_t Seek(int64_t o, TSeekOrigin from) override { return inner_.Seek(o, from); }
    int64_t GetSize() override { return inner_.GetSize(); }
    void SetSize(int64_t n) override { inner_.SetSize(n); }

private:
    platform::TMemoryStream inner_;
};

struct Result {
    bool ok = true;
    std::vector<std::string> kinds;
    std::vector<uint32_t> points;   // bits of every point-entity's first point
    int layers = 0, blocks = 0;
};

Result Load(TFileDXF& file, TStream& stream, TTerrainOrigin& origin, bool toLocal) {
    Result r;
    file.DonePauseMs = 0;
    try {
        file.LoadFromStream(stream, origin, toLocal, true);
    } catch (const EConvertError&) {
        r.ok = false;
    }
    for (const auto& e : *file.Entities) {
        r.kinds.push_back(e->GetEntityName());
        const auto* p = dynamic_cast<const TDXFPoint*>(e.get());
        if (p && !dynamic_cast<const TDXF3DFace*>(e.get())) {
            uint32_t bits[3];
            std::memcpy(bits, &p->Point, sizeof bits);
            r.points.insert(r.points.end(), bits, bits + 3);
        }
    }
    r.layers = file.Layers->Count();
    r.blocks = file.Blocks->Count();
    return r;
}

bool Same(const Result& a, const Result& b) {
    return a.kinds == b.kinds && a.points == b.points && a.layers == b.layers && a.blocks == b.blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DXFDebugHook = [](const std::string&) {};

    TFileDXF whole;
    TTerrainOrigin o1;
    platform::TMemoryStream memory(bytes);
    const Result a = Load(whole, memory, o1, false);

    TFileDXF single;
    TTerrainOrigin o2;
    ByteStream byByte(bytes);
    const Result b = Load(single, byByte, o2, false);
    Check(a.ok == b.ok && Same(a, b));

    if (a.ok) {
        platform::TMemoryStream written;
        whole.SaveToStream(written);
        TFileDXF again;
        TTerrainOrigin o3;
        written.Seek(0, TSeekOrigin::soBeginning);
        const Result c = Load(again, written, o3, false);
        Check(c.ok && c.kinds == a.kinds && c.points == a.points && c.layers == a.layers && c.blocks == a.blocks);
    }
    DXFDebugHook = nullptr;
    return 0;
}
