/*
 * Reads lines one character at a time, carrying a one-character lookahead between calls, and
 * splits text at a separator.
 */
#include "TextLines.h"

bool ReadTextLine(std::FILE* file, std::string& line, int& lookahead, size_t* lineEnds) {
    line.clear();
    bool any = false;
    // The lookahead is 0 on the first call and after the end of the file.
    if (lookahead > 0 && lookahead != '\r' && lookahead != '\n') {
        line += static_cast<char>(lookahead);
        any = true;
    }
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\r' && c != '\n') {
        line += static_cast<char>(c);
        any = true;
    }
    int previous = 0;
    while (c == '\r' || c == '\n') {
        // An LF straight after a CR is the second half of CRLF and is not counted again:
        // "a\r\n\nb" counts two line ends.
        if (lineEnds && !(c == '\n' && previous == '\r')) ++*lineEnds;
        previous = c;
        c = std::fgetc(file);
    }
    lookahead = c == EOF ? 0 : c;
    // A line of no characters still returns true when more text follows.
    return any || c != EOF;
}

void SplitAtChar(std::string& text, char separator, std::string& head) {
    const size_t pos = text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        text.clear();
        return;
    }
    head = text.substr(0, pos);
    text = text.substr(pos + 1, 255);
}
