// The WGS84-to-local transformation and its set-up from the project's coordinate-system file.
//
// Every receiver reader hands its geographic position to WGS84ToLocal, which projects it into the
// project's local grid (X north, Y east, Z height, metres) by the transformation mode of the
// loaded ".prm" file, then applies the north-west sign and the plane offsets.
//
// A position that cannot be transformed (a rejected PROJ definition, mode 13 outside the
// RDNAPTRANS grids, an unknown mode, an unreadable mode-12 file, a file whose numbers cannot
// make a transformation) is never given out as a valid-looking one: WGS84ToLocal returns false,
// leaves X, Y, Z as they were, and TransformStatusText() says why. The caller then stores
// Quality 0 (kQualityNoFix) after its own quality mapping and does not set NewPosition.
//
// ".prm" files: INI text read with private-profile rules (no default is ever written back to
// the file). Keys the file documents as decimal-comma numbers also take a decimal point, so a
// file written with points does not silently read as zero rotations.
//
// The built-in default transformation (mode 2 with the built-in parameters) is used only when no
// coordinate-system file exists at all: the default file of the road folder is missing and no
// other file is named. A file that is named but cannot be read (missing, a folder, unreadable), or
// that names no valid transformation mode, is refused like any other file that cannot make a
// transformation: every position is invalid until a usable file is loaded. Reading such a file
// as all defaults would put the machine in another country with a good-looking fix.
//
// Threads: main thread only. LoadTransformation and WGS84ToLocal both run there, so the state
// needs no lock.
#pragma once
#include "CoordinateTranslator.h"
#include "Geodesy.h"
#include "Orvanta.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct aGPS;

struct TTranslationParams {
    double AltDiff = 0.0;            // m added to every local Z
    THelmert7Params DatumParams;
    int32_t TranslationMode = 0;     // 1..9, 11, 12, 13
    int32_t Strip = 0;               // zone of the national-grid modes; mode 6: central meridian, degrees
};

// The loaded coordinate system and its back-ends. One instance: Transformation().
struct TTransformationState {
    TTranslationParams TranslationParams;
    double PlanX = 0.0, PlanY = 0.0, PlanZ = 0.0;   // m added after the projection
    std::string CoordSystemName;
    // The file the set-up was read from (refused or not); empty while the built-in default is in
    // force. Edits of the set-up go to this file, so that the next load finds them.
    std::string CoordSystemFile;
    TEllipsoid WGS84Ellipsoid;
    TEllipsoid InputEllipsoid;
    TEllipsoid OutputEllipsoid;
    THelmert2DParams Helmert2DParams;
    double medelmeridian = 0.0;      // central meridian of mode 1, degrees
    double ymedelmeridian = 0.0;     // false easting of mode 1, m
    TProjectionConstants ProjectionConstants;
    std::unique_ptr<TCoordinateTranslator> CoordinateTranslator;
    int KorvoHandle = 0;             // libkorvo handle of mode 13, 0 = none
    orvanta::TFitParams OrvantaParams;   // mode 12, read from the file (not the creator's fit)

    // Why the loaded file cannot transform (every position is then invalid), naming the file by
    // its path (for the log); empty when it can.
    std::string LoadProblem;
    // The same for the operator, naming the file as its folder lists it (the default file, which
    // no project lists, by its path); empty when LoadProblem is.
    std::string LoadProblemShown;
    // Set while the built-in default transformation is in force (no coordinate-system file at
    // all): says so for the status line. Empty otherwise.
    std::string DefaultNotice;
    // Why the last WGS84ToLocal failed; empty after a success.
    std::string StatusText;
    // Shows a system-modal message box (title, text); the main window installs it. Unset: logged only.
    std::function<void(const std::string& title, const std::string& text)> ShowMessage;
};
TTransformationState& Transformation();

// Projects one position. Latitude and longitude in degrees (south and west negative), Height and
// GeoidSep in metres; GeoidSep is added when [Common] UseGeoid is 1 (mode 1 outputs Height as Z
// whatever UseGeoid says). X, Y, Z are written only on success.
[[nodiscard]] bool WGS84ToLocal(double& X, double& Y, double& Z, double Latitude, double Longitude, double Height,
                                double GeoidSep);
// The receiver readers' entry: transforms the record's Latitude, Longitude, Height and GeoidSep
// into its X, Y, Z. False: X, Y, Z unchanged; store Quality 0 and no NewPosition (see above).
[[nodiscard]] bool WGS84ToLocal(aGPS& gps);
// Why the last transformation failed, for the status line; empty after a success.
const std::string& TransformStatusText();
// What the status line says about the coordinate system in force: why positions are refused (the
// refused file, named as its folder lists it, or the last failure), else that the built-in
// default is in use, else nothing. `refused` tells the first case from the second.
const std::string& CoordinateSystemStatus(bool& refused);

// The operator's message about a coordinate-system file that cannot be read or used: "Coordinate
// system file <named> <problem>", `problem` being a TLoadOutcome's FileProblem.
std::string CoordinateSystemFileMessage(const std::string& named, const std::string& problem);

struct TLoadOutcome {
    bool Usable = false;    // the file gives a transformation (LoadProblem empty)
    bool Copied = false;    // the copy onto the default file was made (copy flag only)
    std::string Message;    // what went wrong, naming the file, for the operator; empty when nothing did
    // What is wrong with the file, for a message that names it in its own way ("could not be
    // read: no such file", "cannot be used: ..."); empty when nothing is.
    std::string FileProblem;
    // Why the copy onto the default file was not made (copy flag only; also in Message); empty
    // when nothing went wrong.
    std::string CopyProblem;
};

// The file a stored path names here: '/' separators, and an existing file found without regard to
// letter case (coordinate-system files come from Windows in any case).
std::string CoordinateSystemFilePath(const std::string& stored);

// Reads a coordinate-system file (an empty path: StartFilePath + "Z.PRM") and prepares the back-end
// of its mode. With `copy` and a path, the file then becomes the default Z.PRM and its [Name] Name
// records where it came from (journalled). Choosing the default file itself copies nothing.
TLoadOutcome LoadTransformation(const std::string& path, bool copy);
// At start-up: creates the PROJ translator (data folder StartFilePath) and loads the default file.
TLoadOutcome InitTransformation();
// At shut-down: frees the translator and the libkorvo handle.
void FreeTransformation();
