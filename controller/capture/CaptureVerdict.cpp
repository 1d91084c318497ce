/*
 * Turns the facts gathered about one capture run into a verdict: either captured, or one of
 * kestrel's own exit codes with a one-line reason. The checks run from the stage reached last back
 * to the earliest, so a run gets the code of the furthest stage it reached.
 */
#include "controller/capture/CaptureVerdict.h"

namespace kestrel {

CaptureVerdict JudgeCapture(const CaptureFacts& facts, const std::string& application) {
    CaptureVerdict verdict;
    if (facts.registered && facts.started && facts.wroteRecords) {
        verdict.captured = true;
        return verdict;
    }
    // Registration without a start, or without records, lands here. For example, ringMiB 256
    // yields "256 MiB ring (512 MiB in one piece...)". If records were written but no start was
    // reported, no ring hint is added.
    if (facts.registered) {
        verdict.exitCode = kCaptureNotStartedExit;
        verdict.message = "the recorder registered, but its capture could not start";
        // The ring is the largest thing start-up maps: ring and unwrap area in one piece.
        if (!facts.wroteRecords)
            verdict.message += ": the program could not map the " + std::to_string(facts.ringMiB) +
                               " MiB ring (" + std::to_string(2 * facts.ringMiB) +
                               " MiB in one piece of its 32-bit address space); try a smaller --ring-mib";
        verdict.message += "; the program ran uncaptured";
        return verdict;
    }
    // A loader refusal is checked only after registration is ruled out.
    if (!facts.loaderRefusal.empty()) {
        verdict.exitCode = kProgramNotStartedExit;
        verdict.message = facts.loaderRefusal + "; nothing captured";
        return verdict;
    }
    if (facts.recorderLoaded) {
        verdict.exitCode = kNoOpenGLCallExit;
        verdict.message = application + " ended before its first OpenGL call; nothing captured";
        return verdict;
    }
    verdict.exitCode = kRecorderNeverLoadedExit;
    verdict.message = application + " never loaded opengl32.dll, so the recorder was never loaded; nothing captured";
    return verdict;
}

}  // namespace kestrel
