/*
 * orvane apply: checks everything that can be checked before work starts
 * (INPUT, OUTPUT, the plug-in, its parameters), builds the graph, loads the
 * plug-in once for the frame size, sets the parameters, streams every frame
 * into OUTPUT's temporary file (an AVI written here, or ffmpeg's encoding),
 * or to standard output, checks the result and renames it, and last of all
 * writes the completion record, the run's one statement of success.
 *
 * Objects are declared in the order they must outlive each other, also when
 * a failure unwinds them: the temporary file outlives its writer (the AVI
 * writer, ffmpeg), the writer outlives the graph (whose destruction stops
 * the streaming that writes), the module (factory) outlives the filter, and
 * the plug-in probe holds the library until the filter has let it go.
 */
#include "tools/orvane/commands/commands.h"

#include "tools/host/console.h"
#include "tools/host/filter_factory.h"
#include "tools/host/paths.h"
#include "tools/host/plugin_loading.h"
#include "tools/host/plugin_parameters.h"
#include "tools/host/plugin_watch.h"
#include "tools/host/run_guard.h"
#include "tools/host/tool_error.h"
#include "tools/orvane/graph/effect_graph.h"
#include "tools/orvane/outputs/avi_writer.h"
#include "tools/orvane/outputs/encoder.h"
#include "tools/orvane/outputs/frame_sink.h"
#include "tools/orvane/outputs/output_file.h"

#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kPollMilliseconds = 50;  // how often progress is looked at while frames flow

[[noreturn]] void UsageError(const std::wstring& message)
{
    throw ToolError(ExitCode::Usage, message + L" (orvane --help shows the usage)");
}

}  // namespace

void RunApply(const ApplyOptions& options)
{
    RunGuard guard(options.timeout_seconds);
    const bool to_stdout = options.output == L"-";
    const std::wstring extension = to_stdout ? L"" : LowerExtension(options.output);
    const bool encoded = !to_stdout && extension != L".avi";
    if (!encoded && !options.encoder_options.empty())
        UsageError(L"the options after -- go to ffmpeg, which only encoded outputs (.mp4, .mkv, .mov, .webm) use");
    if (to_stdout && IsConsole(OutputStream::Out))
        UsageError(L"OUTPUT - writes raw frames to standard output, which is a console: pipe it into a program");

    const std::wstring input = ReadableInput(options.input);
    std::unique_ptr<OutputFile> output;
    if (!to_stdout) output = std::make_unique<OutputFile>(options.output, options.force, encoded ? extension : L".avi");
    std::unique_ptr<CompletionRecord> record;
    if (!options.completion_record.empty()) record = std::make_unique<CompletionRecord>(options.completion_record);
    // Before the plug-in loads: nothing it prints may reach the frames.
    const HANDLE frames_out = to_stdout ? TakeStandardOutputForFrames() : nullptr;
    const PluginFile plugin = FindPlugin(options.plugin);

    ComApartment com;
    PluginProbe probe(plugin);
    // From here on every call into the plug-in is on record, and it cannot end the process itself.
    WatchPlugin(GetModuleHandleW(plugin.path.c_str()));
    probe.RequireRunnable();
    const std::vector<ParameterValue> values = ResolveParameters(options.parameters, probe.Parameters(false));

    FilterFactory factory;
    ComPtr<IBaseFilter> filter_object = factory.Create();
    ComPtr<IPluginParams> filter = FilterFactory::PluginParamsOf(filter_object.Get());

    // The writers go after the graph has stopped, so they come first.
    std::unique_ptr<AviWriter> avi;
    std::unique_ptr<Encoder> encoder;
    std::unique_ptr<StandardOutputFrames> raw;
    auto graph = std::make_unique<EffectGraph>(input, options.input, filter_object.Get());
    const BITMAPINFOHEADER& format = graph->FrameFormat();
    const FrameRate rate = FrameRateFromDuration(graph->FrameDuration());
    // The filter now knows the frame size: the one instance is made for it.
    LoadIntoFilter(filter.Get(), plugin, format.biWidth, format.biHeight < 0 ? -format.biHeight : format.biHeight);
    SetParameters(filter.Get(), values);

    const bool audio = graph->HasAudio();
    if (audio && !encoded && !options.quiet)
        Write(OutputStream::Err, L"orvane: note: INPUT " + options.input + L" has sound; " +
                                     (to_stdout ? L"standard output carries" : L"OUTPUT " + options.output + L" gets") +
                                     L" the video only (write .mp4, .mkv, .mov or .webm to keep the sound)\n");
    FrameOutput* frames = nullptr;
    if (encoded) {
        EncoderJob job;
        job.input = input;
        job.input_has_audio = audio;
        job.format = format;
        job.rate = rate;
        job.options = options.encoder_options;
        encoder = std::make_unique<Encoder>(output.get(), job);
        frames = encoder.get();
    } else if (to_stdout) {
        raw = std::make_unique<StandardOutputFrames>(format, frames_out);
        frames = raw.get();
    } else {
        avi = std::make_unique<AviWriter>(output->Create(), L"OUTPUT " + options.output, format, rate,
                                          output->Replaces());
        frames = avi.get();
    }
    ComPtr<FrameSink> sink = FrameSink::Create(frames, static_cast<LONG>(format.biSizeImage));
    sink->WatchRate(graph->FrameDuration());
    graph->ConnectSink(sink.Get());

    const LONGLONG expected_frames = graph->ExpectedFrames();
    Progress progress(options.quiet, expected_frames, to_stdout ? OutputStream::Err : OutputStream::Out);
    graph->Run();
    bool encoder_ended = false;
    while (!graph->WaitForEnd(kPollMilliseconds) && !sink->Failed()) {
        run_guard::ThrowIfStopRequested();
        if (encoder && (encoder_ended = encoder->Ended())) break;
        progress.Update(sink->Frames());
    }
    graph->Stop();
    if (sink->Failed()) {
        ToolError failure(sink->FailureCode(), sink->FailureMessage());
        if (encoder) encoder->Fail(failure);
        throw failure;
    }
    if (encoder_ended)
        encoder->Fail(ToolError(ExitCode::EncoderFailed, L"ffmpeg ended before the last frame of OUTPUT " + options.output));
    run_guard::ThrowIfStopRequested();
    const LONG written = sink->Frames();
    if (written == 0)
        throw ToolError(ExitCode::InputNotVideo, L"INPUT " + options.input +
                                                     L" gave no frame: its video stream is empty, or the file is cut "
                                                     L"short inside its first frame");
    const LONGLONG produced = graph->SourceFrames();
    if (produced >= 0 && produced != written)
        throw ToolError(ExitCode::Failed, L"the source delivered " + std::to_wstring(produced) + L" frames of INPUT " +
                                              options.input + L", of which " + std::to_wstring(written) +
                                              L" reached the end of the graph");

    // The graph lets go of INPUT (which may be OUTPUT under --force) before the rename.
    graph.reset();
    filter.Reset();
    filter_object.Reset();
    if (avi) avi->Finish();
    if (encoder) encoder->Finish(written);
    run_guard::ThrowIfStopRequested();
    if (output) output->Commit();
    progress.Finish(written, to_stdout ? std::wstring(L"standard output") : options.output);
    if (sink->VariableRate() && !options.quiet)
        Write(OutputStream::Err, L"orvane: note: the frame rate of INPUT " + options.input + L" is not constant; " +
                                     (to_stdout ? std::wstring(L"standard output has no times")
                                                : L"OUTPUT " + options.output + L" has a constant " + FrameRateText(rate) +
                                                      L" frames per second, so its frames are not timed as INPUT's") +
                                     L"\n");
    if (expected_frames > 0 && written != expected_frames && !options.quiet)
        Write(OutputStream::Err, L"orvane: warning: INPUT announced " + std::to_wstring(expected_frames) +
                                     L" frames; " + std::to_wstring(written) + L" arrived\n");
    // The last step of the success path, and the only statement of success.
    if (record) record->Complete(written);
}
