// Lines and fields of the plain-text files the program reads (point files, lists, logs).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Reads one line from a text file of any line-end convention. The line starts with `lookahead`;
// it ends at CR or LF (a TAB is data). Line ends are then skipped and the first character after
// them is left in `lookahead` (0 at the end of the file). Returns false when nothing was read.
// `lineEnds`, when given, counts the line ends passed (CRLF as one), so a caller can number lines
// although empty lines are passed over.
bool ReadTextLine(std::FILE* file, std::string& line, int& lookahead, size_t* lineEnds = nullptr);

// Moves the text before the first `separator` into `head` and keeps at most 255 characters after
// it in `text`. Without a separator the whole text is the head and `text` becomes empty.
void SplitAtChar(std::string& text, char separator, std::string& head);
