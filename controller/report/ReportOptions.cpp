/*
 * Turns the report command's words into options and gives the page's default path, with Usage as
 * the help text. Parse walks the words with OptionWords: each known option takes its value from
 * the following word, and any other word is offered as the capture file.
 */
#include "controller/report/ReportOptions.h"

#include "controller/reading/OptionWords.h"
#include "controller/reading/ReadingCommand.h"

namespace kestrel {

const char* ReportOptions::Usage() {
    return "usage: kestrel report FILE [--out FILE.html] [--images DIR] [--frames A-B] [--clock-hz HZ]\n"
           "  writes one HTML page that any browser opens from disk (nothing is fetched): the frame times as a\n"
           "  chart (median and 99th percentile marked, slow frames coloured; hover for a frame's figures, click\n"
           "  to select it), the frame images, the selected frame's calls as dump shows them, grouped by the\n"
           "  application's debug groups, draws highlighted, with a filter box and the data each call carried;\n"
           "  and the capture's figures as stats gives them (calls and bytes by function and kind, threads,\n"
           "  contexts, system, pointer width). Past 40,000 frames a bar of the chart stands for a run of frames\n"
           "  (the slowest one's time), so that the page stays a few MB however long the capture.\n"
           "  --out FILE.html  the page to write (default: the capture's name with .html)\n"
           "  --images DIR     the frame images' folder (default: the capture's own folder). Images are the\n"
           "                   files NAME_NNNN.png for frame NNNN: those named after the capture (as replay --images\n"
           "                   writes them), else the recorder's APP-ID_NNNN.png written while the capture ran.\n"
           "                   They are embedded in the page up to 6 MB in all, else linked by a relative path:\n"
           "                   keep them beside the page then.\n"
           "  --frames A-B     list the calls of frames A to B (also A, or A-). By default a short capture lists\n"
           "                   every frame's calls, a long one those of its slowest frames and two frames either\n"
           "                   side; the page says which. Lists stop at 100,000 calls in all, 20,000 a frame and 20,000\n"
           "                   frames.\n"
           "  --clock-hz HZ    the capturing machine's counter rate (default: this machine's, as stats)\n"
           "  A damaged capture is reported up to its last whole record, and the page says where it stopped\n"
           "  (exit code 3, as dump and stats).\n";
}

// Returns false as soon as an option's value cannot be taken or a word is not accepted as the
// capture file. Otherwise it returns false only when no capture file was named and help was not
// asked for.
bool ReportOptions::Parse(const std::vector<std::string>& words, std::string& error) {
    OptionWords option(words, error);
    while (option.Next()) {
        if (option.Is("--help") || option.Is("-h")) {
            help = true;
        } else if (option.Is("--out")) {
            if (!option.TakeValue(out)) return false;
        } else if (option.Is("--images")) {
            if (!option.TakeValue(images)) return false;
        } else if (option.Is("--frames")) {
            // framesGiven is set only after the range parsed, so a bad --frames returns before
            // marking it.
            if (!option.TakeFrameRange(firstFrame, lastFrame)) return false;
            framesGiven = true;
        } else if (option.Is("--clock-hz")) {
            // The rate is a count no larger than kMaxClockHz.
            if (!option.TakeCount(kMaxClockHz, clockHz, "ticks per second")) return false;
        } else if (!option.TakeCaptureFile(path)) {
            return false;
        }
    }
    // With --help, no capture file is required.
    return help || CaptureFileGiven(path, error);
}

// An explicit --out is used as given. Otherwise, for example, "a/b.cap" gives "a/b.html" and
// "d.x/run" gives "d.x/run.html". "d/.cap" has its dot right after the slash, so it counts as
// having no extension and gives "d/.cap.html".
std::string ReportOptions::OutputPath() const {
    if (!out.empty()) return out;
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + ".html";
}

}  // namespace kestrel
