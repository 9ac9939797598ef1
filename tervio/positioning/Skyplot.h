// The satellites a receiver reports in its NMEA GSV sentences ($GPGSV for GPS, $GLGSV for GLONASS),
// their lines in the console's satellite columns, and where the sky plot draws them.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TGsvSatellite {
    int Prn = 0, Elevation = 0, Azimuth = 0, Snr = 0;   // an empty field reads as 0
};

struct TGsvMessage {
    bool Glonass = false;
    int Messages = 0;   // number of messages of the set
    int Number = 0;     // this message's number, k
    int InView = 0;     // satellites in view, n
    std::vector<TGsvSatellite> Satellites;   // up to four blocks
};

// One sentence from its "$GPGSV" or "$GLGSV" up to (without) its "*"; nullopt for any other text.
// The checksum is not checked.
std::optional<TGsvMessage> ParseGsv(std::string_view sentence);

// GSV sentences cut out of the bytes a port delivers in pieces: a sentence cut by one read is
// completed by the next; what cannot begin a sentence is dropped.
class TGsvSplitter {
public:
    std::vector<TGsvMessage> Feed(std::string_view bytes);

private:
    std::string pending_;
};

// The column lines of message k (1 to 4 for GPS, 1 or 2 for GLONASS; none for other numbers): four
// per satellite block j, for satellite s = 4(k-1)+j: "S<s> PRN:<prn>", "S<s> elev:<e>",
// "S<s> azim:<a>", "S<s> SNR:<snr>", with the column headings' own spellings for some labels.
std::vector<std::string> GsvColumnLines(const TGsvMessage& m);

// The plot is 360 by 360 pixels around (180, 180), north up; a satellite lies 2 px per degree below
// the zenith from the centre, as the elevation rings are drawn. The top-left corner of the 10 by 10
// dot's box.
struct TSkyDotBox {
    int X = 0, Y = 0;
};
TSkyDotBox SkyplotDotBox(int elevation, int azimuth);

enum class TSkyDotColour { NotDrawn, Gps, Glonass, NotTracked };
// GPS for PRN 1 to 32, GLONASS for 65 and above, not tracked when the SNR is 0; other numbers are
// not drawn.
TSkyDotColour SkyplotDotColour(int prn, int snr);
// "G<prn> " or "R<prn> ".
std::string SkyplotDotText(int prn);
