// Follows the record stream as it is drained, chunk by chunk, and counts records, calls and frames
// for the progress line and the summary; it also keeps what the console should say of the capture:
// the frames whose window was empty when presented, and the places the capture lacks data.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "controller/reading/LeftOutNote.h"

namespace kestrel {

class StreamCounter {
public:
    // With a limit, the stream ends after the record that ends that frame: Feed then says how many
    // of the bytes given still belong to it, and counts nothing after it.
    void SetFrameLimit(std::uint32_t frames) { frameLimit_ = frames; }
    bool limitReached() const { return limitReached_; }

    // Returns how many bytes of this chunk belong to the stream (all of them without a limit).
    std::uint32_t Feed(const std::uint8_t* data, std::uint32_t size);

    std::uint64_t bytes() const { return bytes_; }
    // The bytes up to the end of the last whole record.
    std::uint64_t wholeBytes() const { return wholeBytes_; }
    std::uint64_t records() const { return records_; }
    std::uint32_t frames() const { return frames_; }                  // frame ends seen: swaps and frame end records
    std::uint32_t callsInLastFrame() const { return lastFrameCalls_; }

    // A frame that ended on a window whose drawable record last gave it an empty client area: it
    // has no image, in the recorder as in the replay.
    struct EmptyWindowFrame {
        std::uint32_t frame;
        std::int32_t width, height;
    };
    static constexpr std::size_t kKept = 1000;  // of each list; the counts go on
    const std::vector<EmptyWindowFrame>& emptyWindowFrames() const { return emptyWindowFrames_; }
    std::uint64_t emptyWindowFrameCount() const { return emptyWindowFrameCount_; }
    const std::vector<LeftOutNote>& leftOut() const { return leftOut_; }
    std::uint64_t leftOutCount() const { return leftOutCount_; }

private:
    void OnHeader();
    // The first bytes of a payload the counter reads (kept in head_), once they are all there.
    void OnPayloadHead();
    void FrameEndOn(std::uint64_t dc);

    std::uint8_t header_[16] = {};
    std::uint32_t headerFill_ = 0;
    std::uint64_t payloadLeft_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t wholeBytes_ = 0;
    std::uint64_t records_ = 0;
    std::uint32_t frames_ = 0;
    std::uint32_t callsThisFrame_ = 0;
    std::uint32_t lastFrameCalls_ = 0;
    std::uint32_t frameLimit_ = 0;  // 0: none
    bool limitReached_ = false;

    std::uint8_t head_[64] = {};
    std::uint32_t headId_ = 0;
    std::uint32_t headWanted_ = 0;  // 0: this payload is not read
    std::uint32_t headFill_ = 0;
    std::uint32_t headFrame_ = 0;  // the frame a frame-ending record ends
    std::uint32_t pointerBits_ = 32;  // from the API type record
    std::map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> windowSizes_;  // by device context
    std::vector<EmptyWindowFrame> emptyWindowFrames_;
    std::uint64_t emptyWindowFrameCount_ = 0;
    std::vector<LeftOutNote> leftOut_;
    std::uint64_t leftOutCount_ = 0;
};

}  // namespace kestrel
