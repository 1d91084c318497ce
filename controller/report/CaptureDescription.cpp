/*
 * Fills the description from a capture's opening records. It keeps the first record of each kind
 * that is long enough and ignores any later one, so a repeated record never overwrites what was
 * read first.
 */
#include "controller/report/CaptureDescription.h"

#include <cstring>

#include "controller/reading/VersionText.h"
#include "stream/StreamRecordId.h"

namespace kestrel {

void CaptureDescription::Add(const RecordView& record) {
    // The API type record needs 8 payload bytes: the API type, then the pointer width at offset 4.
    if (record.id == kApiTypeRecord && record.Has(0, 8) && !hasApiType_) {
        hasApiType_ = true;
        apiType_ = record.U32(0);
        pointerBits_ = record.U32(4);
    } else if (record.id == kRecorderVersionRecord && record.Has(0, 4) && recorderVersion_.empty()) {
        recorderVersion_ = RecorderVersionText(record.U32(0));
    } else if (record.id == kSystemDescriptionRecord && system_.empty() && record.kept > 0) {
        // The text ends at its first zero byte; the rest of the 260 bytes means nothing.
        const void* zero = std::memchr(record.data, 0, record.kept);
        // Without a zero byte, the whole kept payload is the text, so a payload cut short at the
        // reader's limit still yields its kept bytes.
        const std::size_t length = zero ? static_cast<const std::uint8_t*>(zero) - record.data : record.kept;
        system_.assign(reinterpret_cast<const char*>(record.data), length);
    }
}

}  // namespace kestrel
