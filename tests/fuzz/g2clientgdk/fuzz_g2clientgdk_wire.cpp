// Bytes as a device sends them, fed to the frame reader in pieces whose
// sizes the first byte picks; every whole message goes to its decoder.
#include <g2clientgdk/g2wire.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Replays the input after its first byte as one device's byte stream. Each piece is fed to a
// single reader, which is then asked for messages until it has no more to give, and each message's
// type picks the decoder for its payload. Decoder results are mostly ignored; only the two frame
// decoders have their output read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Pieces are 1 to 64 bytes: a first byte of 130 gives 1 + 130 % 64 = 3.
    const std::size_t piece = 1 + data[0] % 64;
    g2wire::FrameReader reader;
    std::uint16_t type = 0;
    g2wire::Bytes payload;
    // These outputs live for the whole input, so a later message is decoded over what an earlier
    // one left.
    auto status = std::make_unique<g2_device_status>();
    auto presets = std::make_unique<g2_ptz_preset_list>();
    auto dates = std::make_unique<g2_date_array>();
    auto chunk = std::make_unique<g2_record_info>();
    std::vector<g2_record_info> records;
    std::vector<g2_time_range> ranges;
    for (std::size_t at = 1; at < size; at += piece) {
        reader.Feed(data + at, std::min(piece, size - at));
        // One piece may complete several messages or none, hence the inner loop; any result but
        // Message just moves on to the next piece.
        for (;;) {
            const auto r = reader.Next(&type, &payload);
            if (r != g2wire::FrameReader::Message)
                break;
            std::uint8_t challenge[g2wire::kChallengeSize];
            g2_product_info info;
            g2_device_record record;
            g2_frame frame;
            g2_event event;
            std::int32_t code = 0;
            std::uint16_t camera = 0;
            switch (type) {
            case g2wire::Hello: g2wire::DecodeHello(payload, challenge); break;
            case g2wire::LoginOk: g2wire::DecodeLoginOk(payload, &info, &record); break;
            case g2wire::LoginRefused: g2wire::DecodeCode(payload, &code); break;
            case g2wire::Frame:
                // The frame is read only after a successful decode, and an empty one has no last
                // byte to index. The volatile read keeps the compiler from dropping the access.
                if (g2wire::DecodeFrame(payload, &frame) && frame.length > 0) {
                    // The frame's data lies within the payload.
                    volatile std::uint8_t last = frame.data[frame.length - 1];
                    (void)last;
                }
                break;
            case g2wire::Event: g2wire::DecodeEvent(payload, &event); break;
            case g2wire::Status: g2wire::DecodeStatus(payload, status.get()); break;
            case g2wire::PresetList: g2wire::DecodePresetList(payload, &camera, presets.get()); break;
            case g2wire::PtzResult: g2wire::DecodeCameraCode(payload, &camera, &code); break;
            case g2wire::RecordDates: g2wire::DecodeDates(payload, dates.get()); break;
            case g2wire::Records: g2wire::DecodeRecords(payload, &records); break;
            case g2wire::TimeRanges: g2wire::DecodeRanges(payload, &ranges); break;
            case g2wire::PlaybackFrame: {
                g2_spot spot;
                if (g2wire::DecodePlaybackFrame(payload, &spot, &frame) && frame.length > 0) {
                    volatile std::uint8_t last = frame.data[frame.length - 1];
                    (void)last;
                }
                break;
            }
            case g2wire::RecordChunk: g2wire::DecodeRecord(payload, chunk.get()); break;
            case g2wire::RecordDone:
            case g2wire::Notice: g2wire::DecodeCode(payload, &code); break;
            default: break;
            }
        }
    }
    return 0;
}
