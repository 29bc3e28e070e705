/*
 * The shipped effects against memcpy, in one process: for each frame size,
 * rounds in which one memcpy of a bottom-up 24-bit frame (into a second
 * buffer) and one FF_PROCESSFRAME of an effect (in place, at its default
 * parameters) alternate, effect after effect; and, the same way, the
 * filter's conversions for plug-ins that take only 32-bit frames (the frame
 * into 32-bit pixels, and back), each loop the processor runs. Built in
 * every tree: natively it loads the .so modules, in the win32 and win64
 * trees the .dll modules (run under Wine), always from the folder of the
 * program. Asserts nothing; exits 1 when a module does not load, instantiate
 * or process a frame.
 *
 *   plugin_bench [--rounds N] [--size WxH]... [--effect NAME]... [--json FILE] [--quick]
 *
 * --rounds: timed rounds per size (default 51, after 3 untimed ones);
 * --effect: only these effects (default all shipped ones);
 * --size: the frame sizes (default 640x480 1280x720 1920x1080 3840x2160);
 * --quick: one round of 640x480, to show that the program works;
 * --json: also write the results to FILE in this format (times in us):
 *
 *   {
 *     "program": "plugin_bench",
 *     "build": "native" | "win32" | "win64",
 *     "simd_path": "avx2",          the widest vector path the effects pick here
 *     "rounds": 51,
 *     "sizes": [
 *       {
 *         "width": 1920, "height": 1080, "bytes": 6220800,
 *         "memcpy_us": SPREAD,       every memcpy of every round
 *         "effects": [
 *           {"name": "invert",
 *            "us": SPREAD,           the effect's frames
 *            "ratio": SPREAD}        effect / the memcpy just before it, per round
 *         ],
 *         "conversions": [           the same for each conversion and loop:
 *           {"name": "to 32-bit, ssse3", ...}, {"name": "to 24-bit, ssse3", ...}, ...
 *         ]
 *       }
 *     ]
 *   }
 *
 * where SPREAD is {"median": m, "p10": a, "p90": b, "min": c, "max": d}.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/spread.h"
#include "core/freeframe.h"
#include "core/rgb32_rows.h"
#include "simd_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

using orvane_bench::Spread;
using orvane_bench::SpreadJson;
using orvane_bench::SpreadOf;

const char* const kEffects[] = {
#include "effect_names.inc"
};

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

const char* BuildName()
{
#if defined(_WIN64)
    return "win64";
#elif defined(_WIN32)
    return "win32";
#else
    return "native";
#endif
}

#ifdef _WIN32
double CounterTicksPerUs()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1e6;
}
const double g_ticksPerUs = CounterTicksPerUs();
#endif

// Microseconds on a monotonic clock.
double NowUs()
{
#ifdef _WIN32
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / g_ticksPerUs;
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
#endif
}

std::string ProgramFolder()
{
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    std::string folder(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return folder.substr(0, folder.find_last_of('/') + 1);
#endif
}

class Module {
public:
    explicit Module(const std::string& name)
    {
#ifdef _WIN32
        m_path = ProgramFolder() + name + ".dll";
        m_library = LoadLibraryA(m_path.c_str());
        if (m_library)
            m_main = reinterpret_cast<FF_Main_FuncPtr>(
                reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_library), "plugMain")));
#else
        m_path = ProgramFolder() + name + ".so";
        m_library = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_library) m_main = reinterpret_cast<FF_Main_FuncPtr>(dlsym(m_library, "plugMain"));
#endif
    }
    ~Module()
    {
        if (!m_library) return;
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(m_library));
#else
        dlclose(m_library);
#endif
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    FF_Main_FuncPtr Main() const { return m_main; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    void* m_library = nullptr;
    FF_Main_FuncPtr m_main = nullptr;
};

// One instance of an effect for one frame size.
struct Instance {
    const char* name;
    FF_Main_FuncPtr main;
    FFInstanceID id;
};

// What is timed against a memcpy: an effect's frame call or a conversion.
struct Contender {
    std::string name;
    bool conversion;
    std::function<bool()> run;  // false when it failed
};

struct EffectResult {
    std::string name;
    Spread us, ratio;
};

struct SizeResult {
    FrameSize size{};
    std::size_t bytes = 0;
    Spread memcpyUs{};
    std::vector<EffectResult> effects;
    std::vector<EffectResult> conversions;
};

const char* LoopName(orvane::RowLoop loop)
{
    return loop == orvane::RowLoop::Ssse3 ? "ssse3" : "plain";
}

// Returns false when an effect refuses the frame.
bool MeasureSize(FrameSize size, int rounds, const std::vector<const Module*>& modules,
                 const std::vector<std::string>& names, SizeResult& result)
{
    const std::size_t stride = (3 * std::size_t{size.width} + 3) & ~std::size_t{3};
    const std::size_t bytes = stride * size.height;
    std::vector<uint8_t> source(bytes), copy(bytes), frame(bytes);
    for (std::size_t i = 0; i < bytes; ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    frame = source;

    std::vector<Instance> instances;
    VideoInfoStruct info{size.width, size.height, FF_DEPTH_24, FF_ORIENTATION_BL};
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const FF_Main_FuncPtr main = modules[m]->Main();
        const FFMixed id = main(FF_INSTANTIATE, reinterpret_cast<FFMixed>(&info), 0);
        if (static_cast<uint32_t>(id) == FF_FAIL || id == 0) {
            std::fprintf(stderr, "plugin_bench: %s refuses %ux%u\n", names[m].c_str(), size.width, size.height);
            return false;
        }
        instances.push_back({names[m].c_str(), main, id});
    }

    // The conversions work between the frame and a buffer of 32-bit pixels,
    // as the filter does for a plug-in that takes only those.
    const orvane::FrameRows rows = orvane::FrameRows::Of(size.width, size.height);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(rows.Rgb32Bytes())), narrowed(bytes);
    std::vector<Contender> contenders;
    for (const Instance& instance : instances)
        contenders.push_back({instance.name, false, [&frame, instance] {
                                  return static_cast<uint32_t>(instance.main(
                                             FF_PROCESSFRAME, reinterpret_cast<FFMixed>(frame.data()), instance.id)) ==
                                         FF_SUCCESS;
                              }});
    for (orvane::RowLoop loop : {orvane::RowLoop::Ssse3, orvane::RowLoop::Plain}) {
        if (!orvane::RowLoopRuns(loop)) continue;
        contenders.push_back({std::string("to 32-bit, ") + LoopName(loop), true, [&, loop] {
                                  orvane::ExpandTo32(rows, source.data(), pixels.data(), loop);
                                  return true;
                              }});
        contenders.push_back({std::string("to 24-bit, ") + LoopName(loop), true, [&, loop] {
                                  orvane::NarrowTo24(rows, pixels.data(), narrowed.data(), source.data(), loop);
                                  return true;
                              }});
    }

    constexpr int kUntimed = 3;
    std::vector<double> memcpyUs;
    std::vector<std::vector<double>> contenderUs(contenders.size()), ratios(contenders.size());
    bool processed = true;
    for (int round = -kUntimed; round < rounds; ++round) {
        for (std::size_t e = 0; e < contenders.size(); ++e) {
            const double t0 = NowUs();
            std::memcpy(copy.data(), source.data(), bytes);
            const double t1 = NowUs();
            const bool ran = contenders[e].run();
            const double t2 = NowUs();
            processed = processed && ran;
            if (round < 0) continue;
            memcpyUs.push_back(t1 - t0);
            contenderUs[e].push_back(t2 - t1);
            ratios[e].push_back((t2 - t1) / (t1 - t0));
        }
    }
    // The copies are read, so no compiler may drop the memcpy or the conversions.
    if (copy[bytes / 2] != source[bytes / 2]) processed = false;
    if (!pixels.empty() && narrowed != source) processed = false;

    result.size = size;
    result.bytes = bytes;
    result.memcpyUs = SpreadOf(memcpyUs);
    for (std::size_t e = 0; e < contenders.size(); ++e)
        (contenders[e].conversion ? result.conversions : result.effects)
            .push_back({contenders[e].name, SpreadOf(contenderUs[e]), SpreadOf(ratios[e])});
    for (const Instance& instance : instances) instance.main(FF_DEINSTANTIATE, 0, instance.id);
    if (!processed) std::fprintf(stderr, "plugin_bench: a frame call failed at %ux%u\n", size.width, size.height);
    return processed;
}

void PrintTable(const SizeResult& r)
{
    std::printf("%ux%u (%zu bytes): memcpy %.0f us (p10 %.0f, p90 %.0f)\n", r.size.width, r.size.height, r.bytes,
                r.memcpyUs.median, r.memcpyUs.p10, r.memcpyUs.p90);
    for (const auto* list : {&r.effects, &r.conversions})
        for (const EffectResult& e : *list)
            std::printf("  %-20s %8.0f us (p10 %6.0f, p90 %6.0f)   %5.2f x memcpy (p10 %.2f, p90 %.2f)\n",
                        e.name.c_str(), e.us.median, e.us.p10, e.us.p90, e.ratio.median, e.ratio.p10, e.ratio.p90);
}

void WriteResults(FILE* out, const char* key, const std::vector<EffectResult>& results, bool last)
{
    std::fprintf(out, "      \"%s\": [\n", key);
    for (std::size_t e = 0; e < results.size(); ++e)
        std::fprintf(out, "        {\"name\": \"%s\", \"us\": %s, \"ratio\": %s}%s\n", results[e].name.c_str(),
                     SpreadJson(results[e].us, 2).c_str(), SpreadJson(results[e].ratio, 3).c_str(),
                     e + 1 < results.size() ? "," : "");
    std::fprintf(out, "      ]%s\n", last ? "" : ",");
}

bool WriteJson(const char* path, int rounds, const std::vector<SizeResult>& results)
{
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out, "{\n  \"program\": \"plugin_bench\",\n  \"build\": \"%s\",\n  \"simd_path\": \"%s\",\n",
                 BuildName(), orvane_ff::SimdPathName(orvane_ff::BestSimdPath()));
    std::fprintf(out, "  \"rounds\": %d,\n  \"sizes\": [\n", rounds);
    for (std::size_t s = 0; s < results.size(); ++s) {
        const SizeResult& r = results[s];
        std::fprintf(out, "    {\n      \"width\": %u, \"height\": %u, \"bytes\": %zu,\n", r.size.width, r.size.height,
                     r.bytes);
        std::fprintf(out, "      \"memcpy_us\": %s,\n", SpreadJson(r.memcpyUs, 2).c_str());
        WriteResults(out, "effects", r.effects, false);
        WriteResults(out, "conversions", r.conversions, true);
        std::fprintf(out, "    }%s\n", s + 1 < results.size() ? "," : "");
    }
    std::fprintf(out, "  ]\n}\n");
    return std::fclose(out) == 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: plugin_bench [--rounds N] [--size WxH]... [--effect NAME]... [--json FILE] [--quick]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 51;
    const char* jsonPath = nullptr;
    std::vector<FrameSize> sizes;
    std::vector<std::string> names;
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1) return Usage();
        } else if (arg == "--effect" && i + 1 < argc) {
            names.push_back(argv[++i]);
            if (std::find(std::begin(kEffects), std::end(kEffects), names.back()) == std::end(kEffects)) return Usage();
        } else if (arg == "--json" && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            unsigned width = 0, height = 0;
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || width == 0 || height == 0) return Usage();
            sizes.push_back({width, height});
        } else {
            return Usage();
        }
    }
    if (quick) {
        rounds = 1;
        sizes = {{640, 480}};
    }
    if (sizes.empty()) sizes = {{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};

    if (names.empty()) names.assign(std::begin(kEffects), std::end(kEffects));
    std::vector<std::unique_ptr<Module>> owned;
    std::vector<const Module*> modules;
    bool ok = true;
    for (const std::string& name : names) {
        owned.push_back(std::make_unique<Module>(name));
        const Module* module = owned.back().get();
        modules.push_back(module);
        if (!module->Main()) {
            std::fprintf(stderr, "plugin_bench: cannot load plugMain from %s\n", module->Path().c_str());
            ok = false;
        } else {
            module->Main()(FF_INITIALISE, 0, 0);
        }
    }

    std::printf("plugin_bench, %s build, effects' vector path here: %s, %d rounds\n", BuildName(),
                orvane_ff::SimdPathName(orvane_ff::BestSimdPath()), rounds);
    std::vector<SizeResult> results;
    for (FrameSize size : sizes) {
        if (!ok) break;
        SizeResult result;
        ok = MeasureSize(size, rounds, modules, names, result);
        if (!ok) break;
        PrintTable(result);
        results.push_back(std::move(result));
    }
    if (ok && jsonPath && !WriteJson(jsonPath, rounds, results)) {
        std::fprintf(stderr, "plugin_bench: cannot write %s\n", jsonPath);
        ok = false;
    }
    for (const std::unique_ptr<Module>& module : owned)
        if (module->Main()) module->Main()(FF_DEINITIALISE, 0, 0);
    return ok ? 0 : 1;
}
