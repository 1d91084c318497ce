#include "controller/capture/StreamCounter.h"

#include <algorithm>
#include <cstring>

#include "gen/ApiTable.h"
#include "stream/AliasMarkerPayload.h"
#include "stream/RecordHeader.h"
#include "stream/StreamRecordId.h"

namespace kestrel {

namespace {

std::uint64_t Handle(const std::uint8_t* at, std::uint32_t pointerBits) {
    std::uint64_t value = 0;
    std::memcpy(&value, at, pointerBits == 64 ? 8 : 4);
    return value;
}

std::int32_t I32(const std::uint8_t* at) {
    std::int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

std::uint32_t StreamCounter::Feed(const std::uint8_t* data, std::uint32_t size) {
    if (limitReached_) return 0;
    const std::uint32_t given = size;
    while (size > 0) {
        if (payloadLeft_ > 0) {
            const std::uint32_t skip = payloadLeft_ < size ? static_cast<std::uint32_t>(payloadLeft_) : size;
            if (headFill_ < headWanted_) {
                const std::uint32_t take = std::min(skip, headWanted_ - headFill_);
                std::memcpy(head_ + headFill_, data, take);
                headFill_ += take;
                if (headFill_ == headWanted_) OnPayloadHead();
            }
            payloadLeft_ -= skip;
            data += skip;
            size -= skip;
        } else {
            const std::uint32_t take = sizeof header_ - headerFill_ < size ? sizeof header_ - headerFill_ : size;
            std::memcpy(header_ + headerFill_, data, take);
            headerFill_ += take;
            data += take;
            size -= take;
            if (headerFill_ == sizeof header_) OnHeader();
        }
        if (payloadLeft_ == 0 && headerFill_ == 0) {
            wholeBytes_ = bytes_ + (given - size);
            // The last frame's closing record is whole: nothing after it belongs to the stream.
            if (frameLimit_ != 0 && frames_ >= frameLimit_) {
                limitReached_ = true;
                break;
            }
        }
    }
    bytes_ += given - size;
    return given - size;
}

void StreamCounter::OnHeader() {
    RecordHeader header{};
    std::memcpy(&header, header_, sizeof header);
    headerFill_ = 0;
    payloadLeft_ = header.payloadSize;
    ++records_;
    // An alias marker's size also covers the record it marks, which is counted on its own.
    if (header.id == kAliasMarkerRecord && header.payloadSize >= AliasMarkerPayload::DeclaredSize(0))
        payloadLeft_ = sizeof(AliasMarkerPayload);
    // A single-buffered window's frame ends with the record after its glFlush or glFinish.
    const bool frameEnd = header.id == kFrameEndRecord || header.id == api::wglSwapBuffers ||
                          header.id == api::wglSwapLayerBuffers || header.id == api::wglSwapMultipleBuffers;
    if (header.id >= kFirstApiId) ++callsThisFrame_;
    if (frameEnd) {
        ++frames_;
        lastFrameCalls_ = callsThisFrame_;
        callsThisFrame_ = 0;
    }
    // The records whose first bytes tell the console something: the capture's width, the windows'
    // sizes, the window each frame ended on, the data left out.
    const bool read = frameEnd || header.id == kApiTypeRecord || header.id == kDrawableRecord ||
                      header.id == kLeftOutRecord;
    headId_ = header.id;
    headFill_ = 0;
    headFrame_ = frames_;
    headWanted_ = read ? static_cast<std::uint32_t>(std::min<std::uint64_t>(payloadLeft_, sizeof head_)) : 0;
    if (read && headWanted_ == 0) OnPayloadHead();
}

void StreamCounter::OnPayloadHead() {
    const std::uint32_t size = headFill_, handle = pointerBits_ / 8;
    headWanted_ = 0;
    switch (headId_) {
    case kApiTypeRecord:
        if (size >= 8) pointerBits_ = static_cast<std::uint32_t>(I32(head_ + 4)) == 64 ? 64 : 32;
        return;
    case kDrawableRecord:
        // The window, the device context, then the client rectangle.
        if (size >= 2 * handle + 16) {
            const std::uint8_t* rect = head_ + 2 * handle;
            windowSizes_[Handle(head_ + handle, pointerBits_)] = {I32(rect + 8) - I32(rect), I32(rect + 12) - I32(rect + 4)};
        }
        return;
    case kLeftOutRecord: {
        LeftOutNote note;
        if (!ReadLeftOut(head_, size, note)) return;
        ++leftOutCount_;
        if (leftOut_.size() < kKept) leftOut_.push_back(note);
        return;
    }
    case kFrameEndRecord:
        if (size >= 4) FrameEndOn(size >= handle + 4 ? Handle(head_, pointerBits_) : Handle(head_, 32));
        return;
    default:
        break;
    }
    if (headId_ == api::wglSwapBuffers || headId_ == api::wglSwapLayerBuffers) {
        if (size >= handle) FrameEndOn(Handle(head_, pointerBits_));
    } else if (headId_ == api::wglSwapMultipleBuffers) {
        // The count, the list's address, the result, then the list: its first window stands for the frame.
        const std::uint32_t first = 4 + handle + 4;
        if (size >= first + handle && I32(head_) > 0) FrameEndOn(Handle(head_ + first, pointerBits_));
    }
}

void StreamCounter::FrameEndOn(std::uint64_t dc) {
    const auto found = windowSizes_.find(dc);
    if (found == windowSizes_.end() || (found->second.first > 0 && found->second.second > 0)) return;
    ++emptyWindowFrameCount_;
    if (emptyWindowFrames_.size() < kKept)
        emptyWindowFrames_.push_back({headFrame_, std::max(found->second.first, 0), std::max(found->second.second, 0)});
}

}  // namespace kestrel
