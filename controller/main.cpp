// kestrel: captures what an application asks of OpenGL, and reads captures back.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controller/Commands.h"

namespace {
// Writes to stderr both for errors and for requested help; the exit code tells the two apart.
void Usage() {
    std::fprintf(stderr,
                 "usage: kestrel capture [options] -- APP.exe [ARGS...]   capture an application\n"
                 "       kestrel dump FILE [--frames A-B] [--grep NAME] [--blobs]   one line per record\n"
                 "       kestrel stats FILE [--top N] [--clock-hz HZ]       frame times, calls by thread, bytes by kind\n"
                 "       kestrel replay FILE [--frames A-B] [--images DIR] [--loop N] [--benchmark]   draw it again\n"
                 "       kestrel report FILE [--out FILE.html] [--images DIR] [--frames A-B]   a page to look at\n"
                 "       kestrel --version                                  this command's, the recorders' and the format's\n"
                 "       kestrel help stats                                 what stats shows\n"
                 "       kestrel help capture                               the capture options\n"
                 "       kestrel help report                                what the report page shows\n");
}
}  // namespace

// Exit code 2 means the command line could not be used. Otherwise the subcommand's runner supplies
// the code.
int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    const std::string command = argv[1];
    // Every word after the command goes to the subcommand unparsed.
    const std::vector<std::string> words(argv + 2, argv + argc);
    if (command == "capture") return kestrel::RunCapture(words);
    if (command == "dump") return kestrel::RunDump(words);
    if (command == "stats") return kestrel::RunStats(words);
    if (command == "replay") return kestrel::RunReplay(words);
    if (command == "report") return kestrel::RunReport(words);
    if (command == "--version" || command == "version") return kestrel::RunVersion();
    // help passes --help to the named subcommand's runner. Help for dump, with no topic, or with
    // an unknown topic prints the general usage and returns 0.
    if (command == "help" || command == "--help" || command == "-h") {
        if (!words.empty() && words[0] == "capture") return kestrel::RunCapture({"--help"});
        if (!words.empty() && words[0] == "stats") return kestrel::RunStats({"--help"});
        if (!words.empty() && words[0] == "replay") return kestrel::RunReplay({"--help"});
        if (!words.empty() && words[0] == "report") return kestrel::RunReport({"--help"});
        Usage();
        return 0;
    }
    // An unknown command prints its name and the usage, and exits with 2 like a missing one.
    std::fprintf(stderr, "kestrel: unknown command '%s'\n", argv[1]);
    Usage();
    return 2;
}
