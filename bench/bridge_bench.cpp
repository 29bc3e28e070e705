/*
 * What orvane.so costs a frame besides the plug-in, against one memcpy of
 * the host's frame (width x height BGRA pixels), in medians of rounds:
 *
 *   conversions  packing frei0r's BGRA frame into the worker's RGB24 rows and
 *                unpacking them back (pixel_packing.h), with the widest
 *                vector form the machine runs, and with the plain one
 *   bridge       f0r_update of orvane.so as a host calls it, with the
 *                do-nothing plug-in (bench/null_plugin): both conversions,
 *                the frame's way through the worker's graph (the filter's one
 *                copy) and the messages between the processes; the worker's
 *                start is left out
 *   transport    the two ways frames could travel to a process under Wine
 *                and back, with transport_echo.exe: over pipes (the RGB24
 *                frame written to it and read back), and in shared memory
 *                (only the request and the reply messages go through pipes)
 *
 *   bridge_bench [--quick] [--rounds N] [--size WxH] [--json FILE]
 *                [--orvane-so FILE --plugin DLL] [--echo COMMAND...]
 *
 * The bridge needs orvane.so and a plug-in (and ORVANE_FRONT or dist/ for
 * its worker), the transport the echo program's command (the Wine runner
 * and the .exe); each part runs only when given what it needs.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "bench/spread.h"
#include "frei0r/pixel_packing.h"

namespace {

using orvane_bench::Spread;
using orvane_bench::SpreadJson;
using orvane_bench::SpreadOf;
using Clock = std::chrono::steady_clock;

struct Options {
    int rounds = 9;
    int framesPerRound = 30;
    unsigned width = 1920, height = 1080;
    std::string json, orvaneSo, plugin;
    std::vector<std::string> echo;
};

// us per call of `body`, one sample per round of `count` calls.
template <class Body>
std::vector<double> Rounds(const Options& options, int count, Body&& body)
{
    std::vector<double> samples;
    body();  // warm: the memory touched once, the caches filled
    for (int round = 0; round < options.rounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) body();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count);
    }
    return samples;
}

uint32_t Stride(unsigned width)
{
    return (width * 3 + 3) / 4 * 4;
}

// The bridge as a host sees it: orvane.so loaded, one instance, f0r_update per frame.
bool BridgeRounds(const Options& options, std::vector<uint32_t>& in, std::vector<uint32_t>& out,
                  std::vector<double>* samples)
{
    void* module = dlopen(options.orvaneSo.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "bridge_bench: %s\n", dlerror());
        return false;
    }
    auto construct = reinterpret_cast<f0r_instance_t (*)(unsigned, unsigned)>(dlsym(module, "f0r_construct"));
    auto destruct = reinterpret_cast<void (*)(f0r_instance_t)>(dlsym(module, "f0r_destruct"));
    auto set = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(dlsym(module, "f0r_set_param_value"));
    auto update =
        reinterpret_cast<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(dlsym(module, "f0r_update"));
    if (!construct || !destruct || !set || !update) return false;
    f0r_instance_t instance = construct(options.width, options.height);
    const char* plugin = options.plugin.c_str();
    set(instance, &plugin, 0);
    double time = 0;
    update(instance, time, in.data(), out.data());  // starts the worker: not timed
    *samples = Rounds(options, options.framesPerRound, [&] { update(instance, time += 0.04, in.data(), out.data()); });
    destruct(instance);
    return true;
}

// A child under Wine echoing what it is sent; us per round trip of `request`
// bytes out and `reply` bytes back.
bool EchoRounds(const Options& options, const char* mode, size_t request, size_t reply, std::vector<double>* samples)
{
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        close(to[1]);
        close(from[0]);
        std::vector<std::string> words = options.echo;
        words.push_back(mode);
        words.push_back(std::to_string(request));
        words.push_back(std::to_string(reply));
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    std::vector<char> out(request, 1), back(reply);
    auto exact = [](int fd, char* bytes, size_t size, bool writing) {
        while (size > 0) {
            const ssize_t n = writing ? write(fd, bytes, size) : read(fd, bytes, size);
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    bool ok = true;
    auto trip = [&] {
        ok = ok && exact(to[1], out.data(), out.size(), true) && exact(from[0], back.data(), back.size(), false);
    };
    trip();  // the child is up
    *samples = Rounds(options, options.framesPerRound, trip);
    close(to[1]);
    close(from[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ok;
}

void Print(const char* what, const Spread& s, double memcpyUs)
{
    std::printf("%-44s %9.1f us  (%.1f-%.1f)  %5.2f x memcpy\n", what, s.median, s.p10, s.p90, s.median / memcpyUs);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--quick") {
            options.rounds = 1;
            options.framesPerRound = 2;
        } else if (arg == "--rounds") {
            options.rounds = std::atoi(next().c_str());
        } else if (arg == "--size") {
            std::sscanf(next().c_str(), "%ux%u", &options.width, &options.height);
        } else if (arg == "--json") {
            options.json = next();
        } else if (arg == "--orvane-so") {
            options.orvaneSo = next();
        } else if (arg == "--plugin") {
            options.plugin = next();
        } else if (arg == "--echo") {
            while (i + 1 < argc) options.echo.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "bridge_bench: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.rounds < 1 || options.width == 0 || options.height == 0) return 2;

    const size_t pixels = size_t{options.width} * options.height;
    const uint32_t stride = Stride(options.width);
    std::vector<uint32_t> in(pixels), out(pixels), copy(pixels);
    for (size_t i = 0; i < pixels; ++i) in[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint8_t> dib(size_t{stride} * options.height + 64);

    const Spread memcpyUs = SpreadOf(Rounds(options, options.framesPerRound, [&] {
        std::memcpy(copy.data(), in.data(), pixels * 4);
    }));
    const orvane_ff::SimdPath best = orvane_ff::BestSimdPath();
    auto conversions = [&](orvane_ff::SimdPath path) {
        return SpreadOf(Rounds(options, options.framesPerRound, [&] {
            orvane_bridge::PackFrame(in.data(), options.width, options.width, options.height, dib.data(), stride, path);
            orvane_bridge::UnpackFrame(dib.data(), stride, in.data(), out.data(), options.width, options.width,
                                       options.height, path);
        }));
    };
    const Spread vectorUs = conversions(best), plainUs = conversions(orvane_ff::SimdPath::Scalar);

    std::printf("%ux%u frames, %d rounds of %d\n", options.width, options.height, options.rounds,
                options.framesPerRound);
    std::printf("%-44s %9.1f us  (%.1f-%.1f)\n", "memcpy of the BGRA frame", memcpyUs.median, memcpyUs.p10,
                memcpyUs.p90);
    Print((std::string("conversions, ") + orvane_ff::SimdPathName(best)).c_str(), vectorUs, memcpyUs.median);
    Print("conversions, plain", plainUs, memcpyUs.median);

    std::string json = "{\"width\": " + std::to_string(options.width) + ", \"height\": " +
                       std::to_string(options.height) + ", \"memcpy_us\": " + SpreadJson(memcpyUs, 1) +
                       ", \"conversions_path\": \"" + orvane_ff::SimdPathName(best) +
                       "\", \"conversions_us\": " + SpreadJson(vectorUs, 1) +
                       ", \"conversions_plain_us\": " + SpreadJson(plainUs, 1);
    bool ok = true;
    if (!options.orvaneSo.empty()) {
        std::vector<double> samples;
        if (BridgeRounds(options, in, out, &samples)) {
            const Spread bridgeUs = SpreadOf(samples);
            Print("bridge: f0r_update with the do-nothing plug-in", bridgeUs, memcpyUs.median);
            json += ", \"bridge_us\": " + SpreadJson(bridgeUs, 1);
        } else {
            ok = false;
        }
    }
    if (!options.echo.empty()) {
        const size_t frame = size_t{stride} * options.height;
        std::vector<double> pipeSamples, sharedSamples;
        // A request and a reply as the frame protocol sends them: 24 and 20 bytes.
        if (EchoRounds(options, "pipe", frame + 24, frame + 20, &pipeSamples) &&
            EchoRounds(options, "shared", 24, 20, &sharedSamples)) {
            const Spread pipeUs = SpreadOf(pipeSamples), sharedUs = SpreadOf(sharedSamples);
            Print("transport: the RGB24 frame through pipes", pipeUs, memcpyUs.median);
            Print("transport: shared memory, messages only", sharedUs, memcpyUs.median);
            json += ", \"transport_pipe_us\": " + SpreadJson(pipeUs, 1) +
                    ", \"transport_shared_us\": " + SpreadJson(sharedUs, 2);
        } else {
            ok = false;
        }
    }
    json += "}\n";
    if (!options.json.empty()) {
        FILE* file = std::fopen(options.json.c_str(), "w");
        if (!file) return 1;
        std::fputs(json.c_str(), file);
        std::fclose(file);
    }
    return ok ? 0 : 1;
}
