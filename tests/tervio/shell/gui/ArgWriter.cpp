// A program for the window tests: writes its arguments, one a line, to a file named after itself
// with ".args" added, so that a test can see what a started program was given.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::ofstream out(std::string(argv[0]) + ".args.tmp", std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    out.close();
    // Complete before it is seen.
    return std::rename((std::string(argv[0]) + ".args.tmp").c_str(), (std::string(argv[0]) + ".args").c_str()) == 0 ? 0 : 1;
}
