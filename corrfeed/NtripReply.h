// Parsing of what an NTRIP 1.0 caster sends back: the sourcetable reply and the first bytes of
// a mountpoint reply. Pure functions over the bytes received so far, so that a reply split
// across any number of receives gives the same result as one arriving whole.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corrfeed {

// Largest sourcetable accepted. Large casters list a few thousand streams (a few hundred kB);
// a declared or received size beyond this is refused instead of allocated.
constexpr std::size_t kSourcetableCapBytes = 1024 * 1024;

struct SourcetableProgress {
    enum Kind { NeedMore, Complete, TooLarge };
    Kind kind = NeedMore;
    // A Content-Length header was seen: a reply that ends before that many body bytes is
    // incomplete. Without one the table ends at "ENDSOURCETABLE" or when the caster closes.
    bool lengthDeclared = false;
};

// How far a sourcetable reply has arrived, given every byte received so far.
SourcetableProgress sourcetableProgress(std::string_view received);

// The line of the sourcetable whose stream record names exactly this mountpoint ("STR;<mp>;..."),
// followed by ";", so that every field ends in a separator. Only lines ending in CR LF count.
std::optional<std::string> findStrRecord(std::string_view table, std::string_view mountpoint);

// Field n (1-based; field 1 is "STR") of a record from findStrRecord; empty past the last field.
std::string_view strField(std::string_view record, int n);

struct MountpointReply {
    enum Kind { NeedMore, Icy, Sourcetable, Other };
    Kind kind = NeedMore;
    std::string_view statusLine;  // the first line, without its CR LF
    std::size_t dataOffset = 0;   // Icy: where the correction data start
};

// Classifies the reply to a mountpoint request. "ICY 200 OK" is followed by data either at once
// (some casters send no blank line at all) or after an empty line or a header block; the data
// start after whichever is there. NeedMore asks for another receive; with final set (no more
// bytes will come) the answer is decided on what is there.
MountpointReply parseMountpointReply(std::string_view received, bool final);

}  // namespace corrfeed
