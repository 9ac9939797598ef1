/*
 * Turns the GSV sentences a receiver sends into satellite records, and those into console column
 * lines and sky-plot dots. TGsvSplitter::Feed gathers port bytes in pending_, cuts out each
 * "$GPGSV" or "$GLGSV" up to its '*', and hands that text to ParseGsv, which splits it on commas
 * into header numbers and up to four four-field satellite blocks. GsvColumnLines, SkyplotDotBox,
 * SkyplotDotColour and SkyplotDotText each work from the numbers of one message or satellite and
 * share no state.
 */
#include "Skyplot.h"

#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Always yields at least one field: empty text gives one empty field, "a,,b" gives three, and a
// trailing comma gives a trailing empty field.
std::vector<std::string_view> fieldsOf(std::string_view text) {
    std::vector<std::string_view> f;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        f.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return f;
        start = comma + 1;
    }
}

// A sentence that has not ended after this many bytes is noise.
constexpr std::size_t kMaxPendingBytes = 512;
}  // namespace

std::optional<TGsvMessage> ParseGsv(std::string_view sentence) {
    TGsvMessage m;
    if (sentence.starts_with("$GPGSV")) m.Glonass = false;
    else if (sentence.starts_with("$GLGSV")) m.Glonass = true;
    else return std::nullopt;
    const std::vector<std::string_view> f = fieldsOf(sentence);
    // A field index past the end of the sentence reads as 0.
    const auto number = [&f](std::size_t i) { return i < f.size() ? ParseLeadingInt(f[i]) : 0; };
    m.Messages = number(1);
    m.Number = number(2);
    m.InView = number(3);
    // A block is present when all four of its fields are (the SNR may be empty).
    for (std::size_t j = 0; j < 4 && 4 + 4 * j + 3 < f.size(); ++j) {
        const std::size_t at = 4 + 4 * j;
        m.Satellites.push_back({number(at), number(at + 1), number(at + 2), number(at + 3)});
    }
    return m;
}

std::vector<TGsvMessage> TGsvSplitter::Feed(std::string_view bytes) {
    pending_.append(bytes);
    std::vector<TGsvMessage> out;
    while (true) {
        // npos is the largest size_t, so the minimum picks whichever tag comes first, and it is
        // npos only when neither is present.
        const std::size_t gp = pending_.find("$GPGSV"), gl = pending_.find("$GLGSV");
        const std::size_t start = std::min(gp, gl);
        if (start == std::string::npos) {
            // Keep a "$" near the end that may be the start of a tag cut by the read.
            const std::size_t dollar = pending_.rfind('$');
            // A '$' at most five bytes from the end may begin a six-character tag that the read
            // cut off; keeping it lets the next Feed complete the tag.
            if (dollar != std::string::npos && pending_.size() - dollar < 6) pending_.erase(0, dollar);
            else pending_.clear();
            break;
        }
        const std::size_t star = pending_.find('*', start);
        if (star == std::string::npos) {
            // Text before the tag is dropped and the unfinished sentence waits for the next read;
            // past kMaxPendingBytes with no '*', everything is cleared so that noise cannot grow
            // pending_ without bound.
            pending_.erase(0, start);
            if (pending_.size() > kMaxPendingBytes) pending_.clear();
            break;
        }
        if (auto m = ParseGsv(std::string_view(pending_).substr(start, star - start))) out.push_back(std::move(*m));
        // Erasing through the '*' leaves the checksum digits behind; the next tag search, or the
        // clear when no tag is found, drops them.
        pending_.erase(0, star + 1);
    }
    return out;
}

std::vector<std::string> GsvColumnLines(const TGsvMessage& m) {
    std::vector<std::string> lines;
    const int lastColumn = m.Glonass ? 2 : 4;
    // GLONASS messages fill only two columns and GPS messages four; any other message number
    // produces no lines at all.
    if (m.Number < 1 || m.Number > lastColumn) return lines;
    int j = 0;
    for (const TGsvSatellite& sat : m.Satellites) {
        ++j;
        // The satellite's place across the set: message 2, block 3 gives s = 4*1+3 = 7.
        const int s = 4 * (m.Number - 1) + j;
        const std::string S = "S" + std::to_string(s);
        // Only the PRN line of the fourth block of GLONASS message 2 (s = 8) carries the "Sat 8"
        // label; its other three lines keep "S8".
        const bool glonassEight = m.Glonass && m.Number == 2 && j == 4;
        lines.push_back((glonassEight ? std::string("Sat 8") : S) + " PRN:" + std::to_string(sat.Prn));
        lines.push_back(S + (s % 4 == 0 ? " elev :" : " elev:") + std::to_string(sat.Elevation));
        lines.push_back(S + (s == 10 ? " azi:" : " azim:") + std::to_string(sat.Azimuth));
        lines.push_back(S + " SNR:" + std::to_string(sat.Snr));
    }
    return lines;
}

TSkyDotBox SkyplotDotBox(int elevation, int azimuth) {
    constexpr double kDeg = std::numbers::pi / 180.0;
    // Two pixels per degree below the zenith: elevation 90 gives r = 0 at the centre, elevation 0
    // gives r = 180 at the edge, and elevation 45 with azimuth 90 gives (270, 180), east of the
    // centre.
    const double r = 2.0 * (90.0 - static_cast<double>(elevation));
    const double a = static_cast<double>(azimuth) * kDeg;
    // Far outside the plot is drawn nowhere; the bound keeps the conversion defined.
    const auto px = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return {px(180.0 + r * std::sin(a)), px(180.0 - r * std::cos(a))};
}

TSkyDotColour SkyplotDotColour(int prn, int snr) {
    // PRNs 33 to 64, and 0 or below, match neither system and are not drawn.
    const bool gps = prn >= 1 && prn <= 32, glonass = prn >= 65;
    if (!gps && !glonass) return TSkyDotColour::NotDrawn;
    if (snr == 0) return TSkyDotColour::NotTracked;
    return gps ? TSkyDotColour::Gps : TSkyDotColour::Glonass;
}

std::string SkyplotDotText(int prn) {
    // PRN 70 gives "R70 " and PRN 5 gives "G5 ".
    return (prn >= 65 ? "R" : "G") + std::to_string(prn) + " ";
}
