// Recorder answers as the SDK passes them on (record dates, record lists and
// search_g2 record chunks) through Devport5's day, half-hour and minute
// conversions and the day records built from record dates. The first byte
// picks the piece size of the frame reader and the request's start hour.
#include <devport5records.h>
#include <g2clientgdk/g2wire.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

using namespace devport5;

namespace {

void Convert(const std::list<g2_record_info> &records, int hour)
{
    // Each conversion writes its whole map: the maps serve every input.
    static const auto day = std::make_unique<DayRecordMap>();
    static MinuteRecordMap minutes;
    static const auto hours = std::make_unique<HalfHourRecordMap>();
    std::list<g2_record_info> sorted = records;
    devport5::SortByStart(sorted);
    const std::vector<devport5::RecordedDate> dates = devport5::RecordedDates(sorted, day.get());
    const QDateTime from(QDate(2026, 3, 2), QTime(hour % 24, 0), Qt::UTC);
    devport5::DayMap(dates, from, day.get());
    devport5::MinuteMap(sorted, from, from.addSecs(3600 * 24), &minutes);
    devport5::HalfHourMap(sorted, from.addDays(-1), from.addDays(31), hours.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const int hour = data[0] / 4;
    g2wire::FrameReader reader;
    std::uint16_t type = 0;
    g2wire::Bytes payload;
    auto dates = std::make_unique<g2_date_array>();
    auto chunk = std::make_unique<g2_record_info>();
    std::vector<g2_record_info> records;
    std::list<g2_record_info> received;
    for (std::size_t at = 1; at < size; at += piece) {
        reader.Feed(data + at, std::min(piece, size - at));
        while (reader.Next(&type, &payload) == g2wire::FrameReader::Message) {
            switch (type) {
            case g2wire::RecordDates:
                if (g2wire::DecodeDates(payload, dates.get()))
                    Convert(devport5::DayRecordsFromDates(*dates), hour);
                break;
            case g2wire::Records:
                if (g2wire::DecodeRecords(payload, &records))
                    Convert(std::list<g2_record_info>(records.begin(), records.end()), hour);
                break;
            case g2wire::RecordChunk:
                if (g2wire::DecodeRecord(payload, chunk.get()) && received.size() < 16)
                    received.push_back(*chunk);
                break;
            case g2wire::RecordDone:
                Convert(received, hour);
                received.clear();
                break;
            default:
                break;
            }
        }
    }
    return 0;
}
