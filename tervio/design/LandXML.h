// LandXML 1.1 files, both ways.
//
// Design programs of other firms hand over surfaces (triangulated terrain models), survey points
// and, in IREDES drill plans, the holes to drill as LandXML. ReadLandXML reads the part of such a
// file this program uses into one XMLdata entry; the scene import (TerrainFormXML.h) builds scene
// objects from it. Logged points leave the program as LandXML CgPoints through WriteHeader and
// WriteCgPoint, whose file the caller opens and closes.
//
// The reader parses the file as XML (pugixml) and then takes its elements by name wherever they
// stand, as a design program's file may wrap them: LandXML (date, time), Units, Application with
// its Author, Surfaces, CgPoints and DrillPlan; Parcels are not read. It runs twice on one entry,
// as the import calls it: the counting run sizes the arrays, the filling run fills them and never
// grows them (elements beyond what was counted are dropped). The file is parsed once: the filling
// run takes the counting run's document when the file is unchanged. Names match exactly, letter case
// included; a missing attribute reads as a single blank " ".
//
// Coordinates are the numbers of an element's text, separated by blanks or line ends: X (north),
// Y (east), Z. A text of fewer than three numbers has no height: Z is kXmlNoHeight. A number that
// does not read is 0. A CgPoint without any number repeats the previous CgPoint's coordinates.
//
// A file that is not well-formed XML is read up to the fault: what stands before it is kept, and
// the result names the line and the fault. The number of Surfaces, CgPoints and DrillPlan elements
// of one file and of Surface elements in one Surfaces element is bounded (kMaxXmlGroups,
// kMaxDefinitionsPerSurfaces); the elements beyond are not read and the result says so. Nothing
// here opens a window: problems go to the result's report.
#pragma once
#include "xyzID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The height of a point whose coordinates give none.
inline constexpr double kXmlNoHeight = 10000.0;
// Elements of one kind (Surfaces, CgPoints, DrillPlan) read from one file: each becomes a loaded
// design file of its own, and no more file numbers than these exist.
inline constexpr int kMaxXmlGroups = 301;
inline constexpr int kMaxDefinitionsPerSurfaces = 33;
// A face whose text held fewer than three point ids has this id in the missing places; it never
// names a point.
inline constexpr int32_t kNoPointId = INT32_MIN;

struct XMLApplicationdata {
    std::string AppName, Manufacturer, AppVersion, ManufacturerURL;           // Application
    std::string CreatedBy, CreatedByEmail, Company, CompanyURL, TimeStamp;   // Author
};

struct XMLUnitdata {
    std::string UnitSystem;   // "Metric" or "Imperial"
    std::string AreaUnit, LinearUnit, VolumeUnit, TemperatureUnit, AngularUnit, DirectionUnit;
};

// One Surface element. The arrays hold one spare element beyond the counts.
struct Definition {
    std::vector<xyzID> Points;                  // ID: the P element's id
    std::vector<std::array<int32_t, 3>> Faces;  // the point ids of one triangle
    std::string SurfType;                       // of the Definition element
    std::string Name;                           // of the Surface element
    int32_t FaceCount = 0, PointCount = 0;
};

// One Surfaces element.
struct XMLSurface {
    std::vector<Definition> Definitions;
    int32_t DefinitionCount = 0;
    std::string Name;
};

// Parcel geometry is not read; the type keeps the entry's shape.
struct XMLParcel {
    std::string Name;
};

struct XMLCgPoint {
    double X = 0, Y = 0, Z = 0;
    std::string Name, Desc, Code;
};

struct XMLCgPoints {
    std::vector<XMLCgPoint> Points;
    std::string Name;
    int32_t Count = 0;
};

struct XMLDrillPlanHole {
    double StartX = 0, StartY = 0, StartZ = 0;
    double EndX = 0, EndY = 0, EndZ = 0;
    std::string HoleName, HoleId, TypeOfHole, DrillBitDia;
};

struct XMLDrillPlan {
    int32_t HoleCount = 0;
    std::vector<XMLDrillPlanHole> Holes;
};

// A file as parsed by a counting run, kept for the filling run that follows.
struct TLandXmlParsed;

// One LandXML file.
struct XMLdata {
    std::string Date, Time;
    XMLApplicationdata Application;
    XMLUnitdata Units;
    std::vector<XMLSurface> Surfaces;
    std::vector<XMLParcel> Parcels;
    std::vector<XMLCgPoints> CgPointGroups;
    std::vector<XMLDrillPlan> DrillPlans;
    int32_t CgPointGroupCount = 0, SurfacesCount = 0;
    int32_t FileSize = 0;   // bytes (at most INT32_MAX)
    int32_t DrillPlanCount = 0;
    // Between the counting and the filling run of one file: the parsed file, which the filling
    // run takes (and releases) when the file has not changed since.
    std::shared_ptr<TLandXmlParsed> Parsed;
};

struct TLandXmlReadResult {
    bool Opened = true;    // false: the file could not be read (nothing else happened)
    bool WellFormed = true;
    std::vector<std::string> Report;   // one line per problem, each also written to the log
};

// Reads `FileName` into `Data`: with CountOnly the arrays are sized and the counts set, without
// it the arrays so sized are filled. `Progress` (optional) gets 0..100 while either run goes, the
// share of the file scanned.
TLandXmlReadResult ReadLandXML(XMLdata& Data, bool CountOnly, const std::string& FileName,
                               const std::function<void(int)>& Progress = {});
// The same over a file's bytes; `FileName` only names the file in the report.
TLandXmlReadResult ReadLandXMLBuffer(XMLdata& Data, bool CountOnly, std::string_view Content,
                                     const std::string& FileName, const std::function<void(int)>& Progress = {});

// The text with '&', '<', '>' and '"' written as XML entities, for an attribute value.
std::string XmlEscape(std::string_view text);

// The product as the Application element of a point export names it.
inline constexpr const char* kExportManufacturer = "Tervio";
inline constexpr const char* kExportManufacturerURL = "https://www.tervio.example/";

// Writes the head of a point export, each line ended by CR LF: the XML declaration, the LandXML
// start tag (dated `Now`, a day count whose day 0 is 1899-12-30, local time), the units, the
// Project element named after the last folder of `ProjectFolder` and the Application element.
void WriteHeader(std::ostream& Out, double Now, const std::string& ProjectFolder);
// The same at the current local time for the loaded project (LastFilePath).
void WriteHeader(std::ostream& Out);

// Writes one CgPoint line: name, code and the time stamp of `Time` (a day count as above) as
// attributes, then X, Y and Z with three decimals, each followed by a blank.
void WriteCgPoint(std::ostream& Out, double X, double Y, double Z, double Time, const std::string& Name,
                  const std::string& Code);

// A day count (day 0 is 1899-12-30) as "yyyy-mm-dd" and "hh:mm:ss", to the nearest second.
std::string FormatDayCountDate(double DayCount);
std::string FormatDayCountTime(double DayCount);
