/*
 * Settings and file helpers for profiles and code lists. Profile dimensions are kept as whole
 * millimetres and read back in metres. The profile surface is written as ProfileDxfText into the
 * project folder. A code list is built from markers, and a chosen line maps back to its marker.
 * Per-design values go into SIDE.INI in the design's folder.
 */
#include "ProfileSetup.h"

#include "DesignText.h"
#include "IniUtils.h"
#include "Numbers.h"

#include <cmath>
#include <functional>

TProfileDimensions ReadProfileDimensions(const std::string& iniFile) {
    double v[6];
    // A missing key reads as 1800, which gives 1.8 m.
    for (int i = 0; i < 6; ++i) v[i] = IniReadIntDef("Profile", kProfileKeys[i], 1800, iniFile) / 1000.0;
    TProfileDimensions d;
    d.L1 = v[0], d.L2 = v[1], d.L2U = v[2], d.R1 = v[3], d.R2 = v[4], d.R2U = v[5];
    return d;
}

void StoreProfileDimension(const char* key, double metres, const std::string& journal, const std::string& iniFile) {
    // Metres become whole millimetres, so 1.25 m is stored as 1250.
    IniWriteLogged("Profile", key, std::to_string(SafeRound(metres * 1000)), journal, iniFile);
}

TProfileWriteResult WriteProfileSurface(const std::string& folder, const std::string& machineId, const std::tm& now,
                                        const TWorldXYZ& P1, const TWorldXYZ& P2, const TProfileDimensions& d) {
    TProfileWriteResult r;
    if (folder.empty()) {
        r.Error = "No project folder to write the profile into";
        return r;
    }
    std::string dir = folder;
    // A slash is added only when missing, so "/p" and "/p/" give the same path.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    r.Path = dir + ProfileFileName(machineId, now);
    // Ok and Error come from WriteFileAtomically.
    r.Ok = WriteFileAtomically(r.Path, ProfileDxfText(ProfileFaces(P1, P2, d)), r.Error);
    return r;
}

std::vector<std::string> CodeListLines(const std::vector<TMarkerView>& markers,
                                       const std::function<std::string(int)>& fileName) {
    std::vector<std::string> lines;
    for (const TMarkerView& m : markers) {
        // Markers without a hint are left out. Log-point markers (Tag -1) are kept only as check
        // points, hint "9999".
        if (m.Hint.empty()) continue;
        const bool check = m.Hint == "9999";
        std::string source;
        if (m.Tag == -1) {
            if (!check) continue;
            source = "Log point";
        } else {
            source = fileName ? fileName(m.Tag) : std::string();
        }
        // Example: index 12 with hint "A1" from road.dxf gives 12   "A1"   <road.dxf>.
        lines.push_back(std::to_string(m.Index) + "   \"" + (check ? std::string("Check point") : m.Hint) + "\"   <" +
                        source + ">");
    }
    return lines;
}

TXyzId CodeListChoice(const std::vector<TMarkerView>& markers, const std::string& chosenLine) {
    TXyzId r;
    // Only a line starting with a digit can pick a marker; any other line returns the default
    // TXyzId.
    if (chosenLine.empty() || chosenLine[0] < '0' || chosenLine[0] > '9') return r;
    const int index = ParseLeadingInt(chosenLine);
    // The loop does not stop at a match, so with duplicate indices the last matching marker wins.
    // With no match the default is returned.
    for (const TMarkerView& m : markers)
        if (m.Index == index) {
            r.X = m.World.X, r.Y = m.World.Y, r.Z = m.World.Z;
            r.Id = index;
            r.Text = m.Hint;
        }
    return r;
}

std::string SideIniFor(const std::string& designPath) {
    const std::string folder = ResolveDesignPath(DesignFolderOf(designPath));
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // The folder and the final path are each passed through ResolveDesignPath.
    return ResolveDesignPath(dir + "SIDE.INI");
}

void SaveFileReadSuccess(const std::string& designPath, int ok, const std::string& journal) {
    const std::string ini = SideIniFor(designPath);
    const std::string section = DesignFileName(designPath);
    const std::string value = std::to_string(ok);
    if (IniReadRaw(section, "ReadSuccessfull", ini) == value) return;   // reloads leave the journal alone
    IniWriteLogged(section, "ReadSuccessfull", value, journal, ini);
}

int32_t SaveSideShift(double valueMm, const std::string& guideFilePath, const std::string& journal) {
    const int32_t mm = SafeRound(valueMm);
    // The rounded value is returned even when no guide file is given and nothing is written.
    if (!guideFilePath.empty())
        IniWriteLogged(DesignFileName(guideFilePath), "SideShiftmm", std::to_string(mm), journal,
                       SideIniFor(guideFilePath));
    return mm;
}
