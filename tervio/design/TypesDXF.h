// The model of an ASCII DXF drawing: the group-pair reader and writer every object of the
// model is built on, the entity base, the header, the layers, the owning lists and the 256 DXF
// colour numbers. The entity kinds and the name registries are in ObjectsDXF.h, the file reader in
// FileDXF.h.
//
// A group is two lines: an integer code and a value. A line ends at LF, at CR (with a following LF),
// at a byte 26 or at the end of the stream. Lines that are blank are skipped before a code line
// (not after an "EOF" value, nor at the end of the stream, where every read gives an empty line).
// The code line must be an integer after optional blanks; the value is kept exactly as read.
//
// Error policy: a code line that is no integer, a number value that is no number (blanks around it
// are allowed, DXF writers pad with them), a number beyond single precision where the model keeps a
// single, or a line longer than kDXFMaxLineBytes raises EConvertError out of the load. The end of
// the stream therefore ends every read loop with that error; what was loaded before stays loaded.
//
// Reading context, handed from the file down to every nested object:
//   Origin      the scene origin (X north, Y east)
//   ToLocal     point coordinates become scene-local: x - origin Y, y - origin X, z - origin Z
//   XIsEasting  true: DXF x is the easting, stored as is; false: x and y groups are exchanged
//               while reading (10<->20, 11<->21, 12<->22, 13<->23)
// Only point groups are exchanged and converted; angles, radii, heights and scales never are.
#pragma once
#include "Stream.h"
#include "terrainorigin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using platform::TSeekOrigin;
using platform::TStream;

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A longer line is no DXF line: a garbage file must not take unbounded memory.
inline constexpr int64_t kDXFMaxLineBytes = 65536;

// The debug texts of the DXF model and its users ("Unsupported entity type ..."): to the program's
// debug log, and to the hook when one is set (tests).
void DXFDebug(const std::string& Text);
extern std::function<void(const std::string&)> DXFDebugHook;

class TDXFIOObject {
public:
    virtual ~TDXFIOObject() = default;

    // The stream being read or written.
    TStream* Stream = nullptr;

    // One group; true when this object took it.
    virtual bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting);
    // The group that ends the object.
    virtual bool IsEndGroup(int Code, const std::string& Value);
    // Reads groups until the ending one (handed to ProcessGroup too) and seeks back before it, so
    // that whoever reads on sees it.
    virtual void LoadFromStream(TStream& Stream, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting);
    virtual void SaveToStream(TStream& Stream);

    // One byte; 26 when the stream has no more.
    char ReadChar();
    // One line without its end; false when it took no byte (the end of the stream).
    bool ReadLine(std::string& Line);
    // Value holds the previous value line on entry (its "EOF" stops the blank-line skipping).
    void ReadGroup(int& Code, std::string& Value);
    // Groups 10, 20, 30 as read (neither exchanged nor converted) until another code, which is
    // left unread.
    void ReadPoint(TAffineVector& P);

    // S, then CR LF.
    void WriteLine(std::string_view S);
    void WriteGroup(int Code, std::string_view Value);
    // x with BaseCode, y with BaseCode + 10, z with BaseCode + 20.
    void WritePoint(const TAffineVector& P, int BaseCode);

    // Value conversions; EConvertError for anything that is not one number.
    static int32_t ParseGroupCodeLine(std::string_view Line);
    static double ToDouble(const std::string& Value);
    static float ToSingle(const std::string& Value);
    static int32_t ToInteger(const std::string& Value);
    static std::string FloatText(double V);
    static std::string FloatText(float V);

protected:
    // A point component read from the file, as the model stores it: the stored x is the easting
    // (less origin Y when ToLocal), the stored y the northing (less origin X), z less origin Z.
    static float StoredX(double V, const TTerrainOrigin& Origin, bool ToLocal);
    static float StoredY(double V, const TTerrainOrigin& Origin, bool ToLocal);
    static float StoredZ(double V, const TTerrainOrigin& Origin, bool ToLocal);
    // Groups BaseCode, +10, +20 into P, the first two exchanged when XIsEasting is false; true when
    // Code was one of them.
    static bool ReadCorner(int Code, const std::string& Value, int BaseCode, TAffineVector& P, const TTerrainOrigin& Origin,
                           bool ToLocal, bool XIsEasting);

private:
    std::string codeLine_;
};

class TDXFLayer;
class TDXFLayersList;
class TDXFBlocksList;

class TDXFEntity : public TDXFIOObject {
public:
    explicit TDXFEntity(TDXFLayersList* Layers = nullptr) : Layers(Layers) {}

    bool ColorSet = false;
    int32_t ColorIndex = 0;
    TDXFLayersList* Layers = nullptr;   // not owned
    TDXFLayer* Layer = nullptr;         // not owned
    bool Visible = true;                // group 60 is written only by drawings that hide something
    std::string LineType;

    void SetColor(int32_t Index) {
        ColorIndex = Index;
        ColorSet = true;
    }
    virtual std::string GetEntityName() const { return ""; }

    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;

protected:
    void SaveEntityGroups();
    // Groups an entity writes between its name and its common groups (none for most kinds).
    virtual void SaveSubclassStart() {}
};

class TDXFHeader : public TDXFIOObject {
public:
    TAffineVector ExtMin, ExtMax;

    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFLayer : public TDXFIOObject {
public:
    std::string Name;
    int32_t Color = 0;   // DXF colour number; negative: the layer is switched off

    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

// An owning list in file order.
template <class T>
class TDXFObjectList {
public:
    virtual ~TDXFObjectList() = default;
    T* Add(std::unique_ptr<T> Item) {
        items_.push_back(std::move(Item));
        Added(items_.back().get(), static_cast<int>(items_.size()) - 1);
        return items_.back().get();
    }
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int I) const { return items_[static_cast<size_t>(I)].get(); }
    void Clear() {
        items_.clear();
        Cleared();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    virtual void Added(T*, int) {}
    virtual void Cleared() {}

private:
    std::vector<std::unique_ptr<T>> items_;
};

class TDXFEntitiesList : public TDXFObjectList<TDXFEntity> {};

// Names compared exactly (case matters); the first entry of a name wins. A name is indexed as it
// is when its entry is added.
template <class T>
class TDXFNamedList : public TDXFObjectList<T> {
protected:
    T* FindName(std::string_view Name) const {
        const auto it = index_.find(std::string(Name));
        return it == index_.end() ? nullptr : this->Items(it->second);
    }
    void Added(T* Item, int I) override { index_.emplace(Item->Name, I); }
    void Cleared() override { index_.clear(); }

private:
    std::unordered_map<std::string, int> index_;
};

class TDXFLayersList : public TDXFNamedList<TDXFLayer> {
public:
    TDXFLayer* FindLayer(std::string_view Name) const { return FindName(Name); }
};

class TDXFBlock;
class TDXFBlocksList : public TDXFNamedList<TDXFBlock> {
public:
    TDXFBlock* FindBlock(std::string_view Name) const { return FindName(Name); }
};

// The DXF colour numbers: red, green, blue in [0, 1]. 1..255 are the standard palette; 0 (by
// block) is white.
struct TAciColor {
    float r = 1, g = 1, b = 1;
};
extern const std::array<TAciColor, 256> AciColors;

// The colour an entity is drawn in. A number outside 0..255: 256 (by layer) takes its layer's
// colour (white without a layer), a negative one (its layer is off) that of its absolute value,
// anything else is white.
TAciColor EntityRGB(const TDXFEntity& Entity);
TAciColor AciColorOf(int32_t ColorIndex, const TDXFLayer* Layer = nullptr);
