// kestrel replay: draws a capture again, pass after pass, and says what it could not re-issue.
#include <windows.h>

#include <cstdio>
#include <string>

#include "controller/Commands.h"
#include "controller/capture/FrameImageFiles.h"
#include "controller/reading/CaptureFileReader.h"
#include "controller/reading/ReadingCommand.h"
#include "controller/replay/ReplayOptions.h"
#include "controller/replay/Replayer.h"

namespace kestrel {

namespace {
constexpr const char* kCommand = "replay";
constexpr int kExitNoOpenGL = 4;

// The capture's file name without its folder and extension: the images' name start.
std::string CaptureName(const std::string& path) {
    // Both kinds of separator are accepted. "C:\caps/game.v2.kcap" gives "game.v2", and
    // "C:\caps\.kcap" keeps ".kcap", because a dot at index 0 is not cut.
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // A path ending in a separator leaves an empty name, which becomes "replay".
    return name.empty() ? "replay" : name;
}

// The tally is shared by every pass, so these counts are totals over all loops.
void Report(const ReplayOptions& options, const replay::ReplayTally& tally, double seconds) {
    std::printf("replayed %llu calls, %llu not replayed\n", static_cast<unsigned long long>(tally.replayed),
                static_cast<unsigned long long>(tally.notReplayedCalls()));
    std::printf("%llu read-backs left out, %llu frames presented", static_cast<unsigned long long>(tally.queries),
                static_cast<unsigned long long>(tally.framesPresented));
    if (!options.images.empty())
        std::printf(", %llu images -> %s\\%s_*.png", static_cast<unsigned long long>(tally.imagesSaved),
                    options.images.c_str(), CaptureName(options.path).c_str());
    std::printf("\n");
    if (tally.finalImagesSaved > 0)
        std::printf("%llu final image%s (drawn after the last frame end) -> %s\\%s_final*.png\n",
                    static_cast<unsigned long long>(tally.finalImagesSaved), tally.finalImagesSaved == 1 ? "" : "s",
                    options.images.c_str(), CaptureName(options.path).c_str());
    if (tally.leftOut > 0) {
        // Drawn without data the capture lacks: what follows those places may differ from the program's.
        std::printf("the capture is incomplete: %llu place%s lack%s data\n", static_cast<unsigned long long>(tally.leftOut),
                    tally.leftOut == 1 ? "" : "s", tally.leftOut == 1 ? "s" : "");
        for (const std::string& place : tally.firstLeftOut) std::printf("  left out: %s\n", place.c_str());
    }
    for (const auto& [name, left] : tally.notReplayed)
        std::printf("  not replayed: %s x %llu (%s)\n", name.c_str(), static_cast<unsigned long long>(left.count),
                    left.reason.c_str());
    if (options.checkErrors) {
        std::printf("checked %llu glGetError answers: %llu differ from the capture's\n",
                    static_cast<unsigned long long>(tally.errorsChecked),
                    static_cast<unsigned long long>(tally.errorsDiffering));
        // Only the differences the tally kept in firstDifferences are listed, while the count
        // above covers all of them.
        for (const auto& difference : tally.firstDifferences)
            std::printf("  record %llu (frame %llu): captured 0x%04X, replayed 0x%04X\n",
                        static_cast<unsigned long long>(difference.record),
                        static_cast<unsigned long long>(difference.frame), difference.captured, difference.replayed);
    }
    // The seconds > 0 check keeps the rate from dividing by zero when no time or no timer
    // frequency was measured.
    if (options.benchmark && seconds > 0)
        std::printf("benchmark: %llu frames in %.3f s: %.2f frames per second\n",
                    static_cast<unsigned long long>(tally.framesPresented), seconds,
                    static_cast<double>(tally.framesPresented) / seconds);
}
}  // namespace

int RunReplay(const std::vector<std::string>& words) {
    ReplayOptions options;
    std::string error;
    if (!options.Parse(words, error)) {
        ReportError(kCommand, error + " (see kestrel replay --help)");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(ReplayOptions::Usage(), stdout);
        // Help counts as a success: kExitRead is the code the replay loop keeps while all goes
        // well.
        return kExitRead;
    }
    replay::ReplaySettings settings;
    settings.firstFrame = options.firstFrame;
    settings.lastFrame = options.lastFrame;
    settings.checkErrors = options.checkErrors;
    if (!options.images.empty()) {
        if (!CreateFolderPath(options.images)) {
            ReportError(kCommand, "cannot create the image folder " + options.images);
            return kExitCannotOpen;
        }
        // For example, images "out" and path "C:\caps\game.kcap" give the prefix "out\game_".
        settings.imagePrefix = options.images + "\\" + CaptureName(options.path) + "_";
    }
    replay::ReplayTally tally;
    // The frequency is asked once, and ticks from every pass are added up before being turned into
    // seconds.
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::int64_t ticks = 0;
    int exitCode = kExitRead;
    // Each pass gets a fresh reader and Replayer, so it starts over, and the loop stops after the
    // first pass that ends with another exit code.
    for (std::uint64_t pass = 0; pass < options.loops && exitCode == kExitRead; ++pass) {
        CaptureFileReader reader;
        if (!reader.Open(options.path, error)) {
            ReportError(kCommand, error);
            return kExitCannotOpen;
        }
        replay::Replayer replayer(settings, tally);
        if (!replayer.ready()) {
            ReportError(kCommand, "the system OpenGL (opengl32.dll) cannot be loaded");
            return kExitNoOpenGL;
        }
        const std::int64_t start = replay::Ticks();
        CaptureRecord record;
        bool ended = false;
        // Done stops early without FinishReading, and Damaged stops with the damage error.
        while (!ended && reader.Next(record)) {
            switch (replayer.Replay(record)) {
            case replay::Replayer::Step::Continue:
                break;
            case replay::Replayer::Step::Done:
                ended = true;
                break;
            case replay::Replayer::Step::Damaged:
                ReportError(kCommand, options.path + ": " + replayer.error());
                exitCode = kExitDamaged;
                ended = true;
                break;
            }
        }
        // The reader ran out of records, and FinishReading decides whether that was a clean end or
        // a cut-short file.
        if (!ended) exitCode = FinishReading(kCommand, options.path, reader);
        // Only a capture replayed to its end has an end to take final images at.
        if (!ended && exitCode == kExitRead) replayer.SaveFinalImages();
        // The pass's time, measured from start, is added even when the pass stopped at damage.
        ticks += replayer.rangeTicks(start);
        if (exitCode != kExitRead)
            ReportError(kCommand, "replayed up to the end of frame " + std::to_string(tally.lastFrame) +
                                      ", the last whole frame before the damage");
    }
    // A zero timer frequency reports 0 seconds, which the benchmark line skips.
    Report(options, tally, frequency.QuadPart ? static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart) : 0);
    return exitCode;
}

}  // namespace kestrel
