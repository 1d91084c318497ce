/*
 * Parses the words of the replay command into its options and gives that command's usage text.
 * Parse hands each word to OptionWords: a known option sets its field or takes its value, and any
 * other word is taken as the capture file. A failed take returns false with the error filled in.
 * After all words are read, options that do not go together are refused, and a capture file is
 * required unless help was asked for.
 */
#include "controller/replay/ReplayOptions.h"

#include "controller/reading/OptionWords.h"
#include "controller/reading/ReadingCommand.h"

namespace kestrel {

const char* ReplayOptions::Usage() {
    return "usage: kestrel replay FILE [--frames A-B] [--images FOLDER] [--loop N] [--benchmark] [--check-errors]\n"
           "  draws the capture again with the system OpenGL, in windows of the captured sizes\n"
           "  --frames A-B      replay everything before frame A unseen, then present frames A to B (also A,\n"
           "                    or A- for A to the end); frame 1 ends at the first swap (or, in a\n"
           "                    single-buffered window, the first glFlush or glFinish after drawing)\n"
           "  --images FOLDER   save each presented frame as FOLDER\\<capture name>_<frame>.png, created when\n"
           "                    missing; the frame numbers are those of the capture's own frame images (none\n"
           "                    of a frame whose window the capture recorded 0x0). A capture replayed to its\n"
           "                    end also gives the final images the recorder gave: of each window drawn into\n"
           "                    since its last frame end, read where the capture's context leaves it,\n"
           "                    <capture name>_final.png (_final_2.png and on for further windows, in the\n"
           "                    order first read), as the recorder names its own\n"
           "  --loop N          replay it N times over, each time from a fresh start (default 1)\n"
           "  --benchmark       report the frames per second of the presented frames (no images)\n"
           "  --check-errors    ask glGetError wherever the application did (other read-backs are left out)\n"
           "                    and report the answers that differ from the captured ones\n"
           "exit code: 0 replayed, 1 the file cannot be read, 2 bad options, 3 the capture is cut short or\n"
           "damaged (replayed up to its last whole record), 4 the system OpenGL cannot be loaded, 5 the capture\n"
           "was written by a newer Kestrel in a format this one cannot read (dump, stats and report say 5 too)\n";
}

bool ReplayOptions::Parse(const std::vector<std::string>& words, std::string& error) {
    OptionWords option(words, error);
    while (option.Next()) {
        if (option.Is("--help") || option.Is("-h")) {
            help = true;
        } else if (option.Is("--frames")) {
            if (!option.TakeFrameRange(firstFrame, lastFrame)) return false;
        } else if (option.Is("--images")) {
            if (!option.TakeValue(images, "a folder")) return false;
        } else if (option.Is("--loop")) {
            // The loop count is capped at 1000000 passes.
            if (!option.TakeCount(1000000, loops, "a count")) return false;
        } else if (option.IsFlag("--benchmark")) {
            benchmark = true;
        } else if (option.IsFlag("--check-errors")) {
            checkErrors = true;
        } else if (!option.TakeCaptureFile(path)) {
            return false;
        }
    }
    // This is checked after every word, so the order of the two options does not matter.
    if (benchmark && !images.empty()) {
        error = "--benchmark measures the frames alone: leave out --images";
        return false;
    }
    // --help needs no capture file. Without it, CaptureFileGiven fills error when no file was
    // named.
    return help || CaptureFileGiven(path, error);
}

}  // namespace kestrel
