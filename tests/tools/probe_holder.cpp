/*
 * probe_holder: keeps a probe channel open for a test that drives a program
 * loading the probe plug-in from outside (play_check.py, which cannot open a
 * Windows file mapping itself), tells the probe to XOR every frame with a
 * byte, and reports what the probe received.
 *
 *   probe_holder XOR WIDTH HEIGHT
 *
 * The channel is ORVANE_PROBE_CHANNEL's, so the program under test must get
 * the same value. Prints "ready", then answers each line on stdin:
 *   counts  ->  "instances=N frames=F flagged=G total=T" (N: FF_INSTANTIATE
 *               calls for WIDTH x HEIGHT frames; F: FF_PROCESSFRAME calls;
 *               G: calls that broke the host's rules; T: every call)
 *   quit    ->  ends.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe_log.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: probe_holder XOR WIDTH HEIGHT\n");
        return 2;
    }
    const uint32_t width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
    const uint32_t height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    setvbuf(stdout, nullptr, _IONBF, 0);
    orvane_test::ProbeLog log;
    log.Reset();
    orvane_probe::ProbeAnswers answers{};
    answers.frameXor = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
    log.SetAnswers(answers);
    std::printf("ready\n");

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0) break;
        if (std::strncmp(line, "counts", 6) != 0) continue;
        unsigned instances = 0, frames = 0;
        for (const orvane_probe::ProbeCall& call : log.Calls()) {
            const VideoInfoStruct info = call.VideoInfo();
            if (call.code == FF_INSTANTIATE && info.frameWidth == width && info.frameHeight == height) ++instances;
            if (call.code == FF_PROCESSFRAME) ++frames;
        }
        std::printf("instances=%u frames=%u flagged=%u total=%u\n", instances, frames, log.FlaggedCount(),
                    log.TotalCalls());
    }
    return 0;
}
