/*
 * Exercises the NTRIP reply helpers: sourcetableProgress decides whether a buffered sourcetable
 * reply is complete, too large or still short; findStrRecord and strField pick one STR line and
 * its fields; parseMountpointReply classifies a mountpoint reply and finds where correction data
 * begin. Most tests feed every prefix of a reply as well as the whole. This checks that a decision
 * made on partial input never differs from the one made once everything has arrived.
 */
#include <gtest/gtest.h>

#include <string>

#include "NtripReply.h"

namespace corrfeed {
namespace {

// One CAS line and two STR lines. RTCM3_GNSS comes before RTCM3 and starts with that name, so a
// prefix match would return the wrong record.
const std::string kTableBody =
    "CAS;caster.example;2101;Example;none;0;NLD;52.0;5.0;0.0.0.0;0;http://example\r\n"
    "STR;RTCM3_GNSS;GNSSIDENT;RTCM 3.2;1005(10);2;GPS+GLO;NET;NLD;52.10;5.10;1;0;gen;none;N;N;9600;\r\n"
    "STR;RTCM3;SHORTID;RTCM 3.0;1004(1);2;GPS;NET;NLD;52.20;5.20;0;0;gen;none;B;N;4800;\r\n"
    "ENDSOURCETABLE\r\n";

// The blank line always ends the header block; with declareLength the Content-Length equals the
// body size, so "STR;A;\r\n" declares 8.
std::string withHeaders(const std::string& body, bool declareLength) {
    std::string head = "SOURCETABLE 200 OK\r\nServer: test\r\nContent-Type: text/plain\r\n";
    if (declareLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

TEST(SourcetableProgress, CompletesOnlyWhenTheWholeReplyIsThere) {
    // With a declared length and with the end marker alone, every prefix asks for more.
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "Content-Length" : "ENDSOURCETABLE");
        const std::string reply = withHeaders(kTableBody, declared);
        // 14 is the length of "ENDSOURCETABLE", so the loop below covers every prefix that stops
        // before the marker's last character.
        const std::size_t markerEnd = reply.find("ENDSOURCETABLE") + 14;
        for (std::size_t k = 0; k < markerEnd; ++k)
            ASSERT_EQ(sourcetableProgress(reply.substr(0, k)).kind, SourcetableProgress::NeedMore) << k;
        const SourcetableProgress whole = sourcetableProgress(reply);
        EXPECT_EQ(whole.kind, SourcetableProgress::Complete);
        // lengthDeclared tells which rule ended the reply: the declared length or the end marker.
        EXPECT_EQ(whole.lengthDeclared, declared);
    }
    // A declared length governs a body without the end marker.
    EXPECT_EQ(sourcetableProgress(withHeaders("STR;A;\r\n", true)).kind, SourcetableProgress::Complete);
}

// Three ways past the cap: a declared length one over it, a length whose digits overflow any
// integer, and cap+1 received bytes with no header at all.
TEST(SourcetableProgress, RefusesLengthsBeyondTheCapWithoutAllocatingThem) {
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {
        {"just over the cap", "SOURCETABLE 200 OK\r\nContent-Length: " + std::to_string(kSourcetableCapBytes + 1) +
                                  "\r\n\r\nSTR;"},
        {"more digits than any integer",
         "SOURCETABLE 200 OK\r\nContent-Length: 99999999999999999999999999999999\r\n\r\n"},
        {"received beyond the cap", std::string(kSourcetableCapBytes + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourcetableProgress(c.reply).kind, SourcetableProgress::TooLarge);
    }
    const std::string atCap = "SOURCETABLE 200 OK\r\nContent-Length: " + std::to_string(kSourcetableCapBytes) +
                              "\r\n\r\n";
    // A declared length exactly at the cap is accepted and only waits for its body, so the cap is
    // inclusive.
    EXPECT_EQ(sourcetableProgress(atCap).kind, SourcetableProgress::NeedMore);
}

TEST(FindStrRecord, MatchesTheMountpointFieldExactly) {
    struct Case {
        const char* mountpoint;
        // nullptr means findStrRecord should return no record for this mountpoint.
        const char* identifier;  // field 3 of the expected record; nullptr: none found
    };
    const Case cases[] = {
        {"RTCM3", "SHORTID"},         // listed after RTCM3_GNSS, which only starts with the name
        {"RTCM3_GNSS", "GNSSIDENT"},
        {"RTCM", nullptr},
        {"rtcm3", nullptr},
        {"", nullptr},
        {"caster.example", nullptr},  // a CAS line is no stream
    };
    const std::string table = withHeaders(kTableBody, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mountpoint);
        const auto record = findStrRecord(table, c.mountpoint);
        if (c.identifier == nullptr) {
            EXPECT_FALSE(record.has_value());
        } else {
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(strField(*record, 3), c.identifier);
            // The returned record has its CR LF removed and ends in ';'.
            EXPECT_EQ(record->back(), ';');
        }
    }
}

TEST(FindStrRecord, TakesOnlyCompleteLinesThatStartWithStr) {
    EXPECT_FALSE(findStrRecord("STR;MP;ID;RTCM 3;", "MP").has_value());       // no CR LF after it
    EXPECT_FALSE(findStrRecord("STR;MP;ID;RTCM 3;\n", "MP").has_value());     // LF alone is no line end
    EXPECT_FALSE(findStrRecord("NET;x;STR;MP;ID;\r\n", "MP").has_value());    // "STR" inside a line
    // A final ';' is added when the line lacks it, so field counting treats both forms alike.
    EXPECT_EQ(findStrRecord("STR;MP\r\n", "MP").value_or("none"), "STR;MP;");  // record without further fields
}

TEST(StrField, NumbersFieldsFromOneAndGivesEmptyPastTheEnd) {
    const std::string record = "STR;RTCM3;ABCDEFG;RTCM 3.0;;2;GPS;";
    struct Case {
        int n;
        const char* expected;
    };
    // Field 5 is the empty one between ";;", field 8 lies past the trailing ';', and 0 or negative
    // numbers give an empty string rather than failing.
    const Case cases[] = {{1, "STR"}, {2, "RTCM3"}, {3, "ABCDEFG"}, {5, ""}, {7, "GPS"}, {8, ""}, {30, ""}, {0, ""}, {-1, ""}};
    for (const Case& c : cases) EXPECT_EQ(strField(record, c.n), c.expected) << "field " << c.n;
}

struct ReplyCase {
    const char* name;
    std::string reply;
    MountpointReply::Kind kind;
    std::string data;  // Icy: the correction bytes in the reply
};

// The length is given explicitly so the embedded zero byte stays in the string.
const std::string kRtcm("\xD3\x00\x13\x3E\xD7\xD3\x02\x02\x98\x0E\xDE\xEF\x34\xB4\xBD\x62", 16);
const std::string kRtcm2Like = "fGjL@@Xx~_";  // RTCM 2 bytes are 0x40..0x7F: text, but never a header name

const ReplyCase kReplies[] = {
    {"blank line", "ICY 200 OK\r\n\r\n" + kRtcm, MountpointReply::Icy, kRtcm},
    {"no blank line", "ICY 200 OK\r\n" + kRtcm, MountpointReply::Icy, kRtcm},
    {"no blank line, text-like data", "ICY 200 OK\r\n" + kRtcm2Like, MountpointReply::Icy, kRtcm2Like},
    {"header block", "ICY 200 OK\r\nServer: x/1.0\r\nContent-Type: gnss/data\r\n\r\n" + kRtcm, MountpointReply::Icy,
     kRtcm},
    {"data starting with CR LF", "ICY 200 OK\r\n\r\n\r\n" + kRtcm, MountpointReply::Icy, "\r\n" + kRtcm},
    {"sourcetable", "SOURCETABLE 200 OK\r\nContent-Length: 0\r\n\r\n", MountpointReply::Sourcetable, ""},
    {"unauthorized", "HTTP/1.0 401 Unauthorized\r\n\r\n", MountpointReply::Other, ""},
};

TEST(ParseMountpointReply, FindsTheDataWhereverTheReplyIsSplit) {
    for (const ReplyCase& c : kReplies) {
        SCOPED_TRACE(c.name);
        const MountpointReply whole = parseMountpointReply(c.reply, true);
        ASSERT_EQ(whole.kind, c.kind);
        if (c.kind == MountpointReply::Icy) {
            EXPECT_EQ(c.reply.substr(whole.dataOffset), c.data);
        }
        // Any prefix either asks for more, or is decided exactly as the whole reply is, so data
        // handed on early are the start of the same data.
        for (std::size_t k = 0; k <= c.reply.size(); ++k) {
            // Passing false says more bytes may still come, so the parser may answer NeedMore
            // instead of guessing; the whole reply above is parsed with true.
            const MountpointReply part = parseMountpointReply(std::string_view(c.reply).substr(0, k), false);
            if (part.kind == MountpointReply::NeedMore) continue;
            ASSERT_EQ(part.kind, whole.kind) << "split at " << k;
            if (c.kind == MountpointReply::Icy) {
                // An early decision must name the same offset, or data forwarded before the rest
                // arrived would be cut differently.
                ASSERT_EQ(part.dataOffset, whole.dataOffset) << "split at " << k;
            }
        }
    }
}

// With true no more bytes will arrive, so a cut reply must be decided on what is there.
TEST(ParseMountpointReply, DecidesOnWhatArrivedWhenNoMoreWillCome) {
    struct Case {
        const char* reply;
        MountpointReply::Kind kind;
        std::size_t dataOffset;
        const char* status;
    };
    const Case cases[] = {
        {"ICY 200 OK", MountpointReply::Icy, 10, "ICY 200 OK"},
        {"ICY 200 OK\r\n", MountpointReply::Icy, 12, "ICY 200 OK"},
        {"ICY 200 OK\r\nServer: cut", MountpointReply::Icy, 23, "ICY 200 OK"},
        {"HTTP/1.1 404 Not Found", MountpointReply::Other, 0, "HTTP/1.1 404 Not Found"},
        {"", MountpointReply::Other, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const MountpointReply r = parseMountpointReply(c.reply, true);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.statusLine, c.status);
        if (c.kind == MountpointReply::Icy) {
            EXPECT_EQ(r.dataOffset, c.dataOffset);
        }
    }
}

}  // namespace
}  // namespace corrfeed
