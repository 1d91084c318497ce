/*
 * Helpers that the reading commands share between taking their words and ending a reading: decimal
 * counts and frame ranges, the single capture path, error lines on stderr, and the exit code a
 * finished reader earns. FinishReading is meant for after Next has returned false and looks only
 * at the reader's stop state.
 */
#include "controller/reading/ReadingCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel {

bool ParseCount(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // Twenty digits is the most a 64-bit value can have, so longer text is refused before any
    // arithmetic.
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Refuses before multiplying when result * 10 + digit would pass max: with max 99, result
        // 9 and digit 9 give (99 - 9) / 10 = 9, so 99 is taken; result 10 and digit 0 give 9 < 10
        // and are refused.
        if (result > (max - digit) / 10) return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

void ReportError(const char* command, const std::string& message) {
    std::fflush(stdout);  // so that the line follows what was printed before it
    std::fprintf(stderr, "kestrel %s: %s\n", command, message.c_str());
}

std::string OutputError(const TextOutput& out) {
    if (out.error() == EPIPE || out.error() == EINVAL) return "the output was closed before the end";
    return std::string("cannot write the output: ") + std::strerror(out.error());
}

bool ParseFrameRange(const std::string& text, std::uint64_t& first, std::uint64_t& last) {
    const std::size_t dash = text.find('-');
    // Both ends are capped at UINT64_MAX - 1 so that UINT64_MAX can mean an open end; with no
    // dash, substr takes the whole text; frame 0 is refused because frames count from 1.
    if (!ParseCount(text.substr(0, dash), UINT64_MAX - 1, first) || first == 0) return false;
    if (dash == std::string::npos) {
        last = first;
        return true;
    }
    const std::string end = text.substr(dash + 1);
    if (end.empty()) {
        last = UINT64_MAX;
        return true;
    }
    // "5-3" is refused and "5-5" is one frame.
    return ParseCount(end, UINT64_MAX - 1, last) && last >= first;
}

int FinishReading(const char* command, const std::string& path, const CaptureFileReader& reader) {
    // The note of a newer minor version is printed even when the reading then completes.
    if (!reader.formatNote().empty()) ReportError(command, path + ": " + reader.formatNote());
    if (reader.newerFormat()) {
        ReportError(command, path + ": " + reader.stopReason());
        return kExitNewerFormat;
    }
    if (reader.Complete()) return kExitRead;
    // A compressed file's offsets are those of the record stream inside it.
    const std::string where = reader.compressed()
                                  ? "byte " + std::to_string(reader.stopOffset()) + " of the record stream (a " +
                                        std::to_string(reader.fileSize()) + "-byte zstd file)"
                                  : "byte " + std::to_string(reader.stopOffset()) + " of " + std::to_string(reader.fileSize());
    ReportError(command, path + ": stopped at " + where + " after " + std::to_string(reader.recordsRead()) +
                             " records: " + reader.stopReason());
    return kExitDamaged;
}

bool TakeCaptureFile(const std::string& word, std::string& path, std::string& error) {
    // A lone "-" is taken as a path, not as an option.
    if (word.size() > 1 && word[0] == '-') {
        error = "unknown option " + word;
        return false;
    }
    if (!path.empty()) {
        error = "one capture file only: '" + path + "' and '" + word + "'";
        return false;
    }
    path = word;
    return true;
}

bool CaptureFileGiven(const std::string& path, std::string& error) {
    if (!path.empty()) return true;
    error = "no capture file given";
    return false;
}

}  // namespace kestrel
