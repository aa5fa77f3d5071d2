// Writes the H.264 corpus that tests take their streams from (Annex B files,
// at most 30 frames a stream): the subset encoder's random and SAD-driven
// codings and libx264's baseline frames. With --check it decodes every
// subset stream with the built-in decoder and with FFmpeg and compares.
#include "h264_oracle.h"
#include "h264_subset_encoder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <sys/stat.h>

using namespace qelint;

using namespace h264test;

namespace {

// Builds the corpus in one mode and verifies it in the other; the two share the Entry list and the
// exit status. When writing, streams are encoded in memory, each entry's frames are joined into
// one file, and two ffmpeg runs add the libx264 files. When checking, the files are read back, cut
// into frames again and decoded twice, with our pictures compared to the reference by index. A
// failure is counted and the remaining streams still run, so one run reports on the whole corpus.
struct Entry {
    std::string name;
    std::vector<h264sim::Frame> frames;
};

std::vector<Entry> subsetStreams()
{
    std::vector<Entry> out;
    // Sizes in macroblocks: {44, 15} is 704x240 pixels. Six sizes, three QPs and two deblocking
    // settings give 36 random streams.
    const int sizes[][2] = {{44, 15}, {22, 15}, {44, 30}, {44, 18}, {22, 18}, {44, 36}};
    uint32_t seed = 1000;
    // The seed steps once per stream in loop order, from 1000 to 1035, so reordering or inserting
    // a case changes the content of the files after it though their names stay the same.
    for (const auto &s : sizes)
        for (int qp : {0, 26, 51})
            for (int d : {0, 1}) {
                h264sim::Params p;
                p.widthMbs = s[0], p.heightMbs = s[1], p.qp = qp, p.deblockIdc = d, p.seed = seed++;
                p.frames = 10;
                out.push_back({"random_" + std::to_string(s[0] * 16) + "x" + std::to_string(s[1] * 16) + "_qp" +
                                   std::to_string(qp) + (d ? "_nofilter" : "_filter"),
                               h264sim::encodeRandom(p)});
            }
    for (const char *src : {"testsrc2", "mandelbrot"})
        for (const auto &s : {std::pair<int, int>{22, 18}, {44, 36}}) {
            h264sim::Params p;
            p.widthMbs = s.first, p.heightMbs = s.second, p.qp = 28, p.frames = 30;
            const auto raw = h264sim::lavfiFrames(src, s.first * 16, s.second * 16, p.frames);
            out.push_back({std::string(src) + "_" + std::to_string(s.first * 16) + "x" + std::to_string(s.second * 16) +
                               "_qp28",
                           h264sim::encodeVideo(p, raw)});
        }
    return out;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty buffer counts as written, since zero bytes were asked for.
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that appear when buffered bytes are flushed.
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::vector<uint8_t> out;
    // A file that can't be opened yields the same empty result as an empty one.
    if (FILE *f = fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            out.insert(out.end(), buf, buf + n);
        fclose(f);
    }
    return out;
}

// The subset streams of the folder, one frame per slice.
std::vector<Entry> readCorpus(const std::string &dir)
{
    std::vector<Entry> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        // The length test keeps size() - 5 from wrapping and rejects a bare ".h264". The libx264
        // files are passed over, so --check doesn't cover them.
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".h264") != 0 || name.rfind("libx264_", 0) == 0)
            continue;
        Entry entry{name, {}};
        h264sim::Frame cur;
        for (auto &n : h264sim::splitAnnexB(readFile(dir + "/" + name))) {
            const bool slice = n.type == 1 || n.type == 5;
            cur.nals.push_back(std::move(n));
            // Types 1 and 5 are the non-IDR and IDR slices. Whatever precedes a slice, such as
            // parameter sets, joins its frame; units after the last slice are left out.
            if (slice) {
                entry.frames.push_back(std::move(cur));
                cur = h264sim::Frame();
            }
        }
        out.push_back(std::move(entry));
    }
    closedir(d);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: make_h264_corpus DIR [--check]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool check = argc > 2 && std::string(argv[2]) == "--check";
    // A folder that already exists is fine, and one that can't be made shows up as failed writes.
    mkdir(dir.c_str(), 0755);
    h264_dec_init();
    int failures = 0;
    for (const Entry &e : check ? readCorpus(dir) : subsetStreams()) {
        if (check) {
            bool ok = false;
            const auto ref = ffDecodeAll(e.frames, &ok);
            // Taken before the decoder is created, so the decoder is also destroyed while the lock
            // is held.
            std::lock_guard<std::mutex> lock(h264_dec_mutex());
            OurDecoder ours;
            // The counts must agree because ref is indexed by frame number below; a mismatch gives
            // the same message as a failed decode.
            std::string diff = ok && ref.size() == e.frames.size() ? "" : "FFmpeg refused the stream";
            for (size_t i = 0; diff.empty() && i < e.frames.size(); ++i) {
                Picture p;
                diff = ours.decode(e.frames[i], &p) ? "frame " + std::to_string(i) + ": decoder failed"
                                                      : firstDifference(p, ref[i], int(i));
            }
            printf("%s %s\n", e.name.c_str(), diff.empty() ? "equal" : diff.c_str());
            failures += !diff.empty();
            continue;
        }
        std::vector<uint8_t> all;
        for (const auto &f : e.frames) {
            const auto a = f.annexB();
            all.insert(all.end(), a.begin(), a.end());
        }
        if (!writeFile(dir + "/" + e.name + ".h264", all))
            ++failures;
    }
    if (!check)
        for (const char *size : {"352x288", "704x576"}) {
            const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=") + size +
                                    ":rate=25 -frames:v 30 -c:v libx264 -preset ultrafast -profile:v baseline -f h264 " +
                                    dir + "/libx264_" + size + ".h264";
            if (system(cmd.c_str()) != 0)
                ++failures;
        }
    h264_dec_cleanup();
    // An empty folder has no failing stream, so without this test it would pass the check.
    if (check && readCorpus(dir).empty())
        return 1;
    return failures ? 1 : 0;
}
