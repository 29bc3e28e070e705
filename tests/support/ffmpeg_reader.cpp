/*
 * ffmpeg as a reader for native tests, see ffmpeg_reader.h.
 */
#include "ffmpeg_reader.h"

#include <cstdio>
#include <sstream>

namespace orvane_test {

// Runs the command through the shell, so the pipes, quotes and redirections that the functions
// below put in it work. Output is collected as raw bytes with explicit lengths, which lets decoded
// video containing zero bytes pass through intact.
bool RunCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    output->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    // pclose waits for the command to end, and only a normal exit with code 0 gives zero. Output
    // read before a failure stays in *output.
    return pclose(pipe) == 0;
}

bool HaveFfmpeg()
{
    std::string ignored;
    return RunCommand("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1", &ignored);
}

bool ProbeVideo(const std::string& path, std::map<std::string, std::string>* fields)
{
    std::string text;
    if (!RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                    "stream=codec_name,width,height,nb_read_frames,r_frame_rate "
                    "-of default=noprint_wrappers=1 '" + path + "'",
                    &text))
        return false;
    fields->clear();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so "width=321" is stored as "321" under "width"; a line without
        // one is ignored.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) (*fields)[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return true;
}

::testing::AssertionResult FfmpegShowsPattern(const std::string& path, const FrameFormat& format, uint32_t frames)
{
    std::string raw;
    if (!RunCommand("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -", &raw))
        return ::testing::AssertionFailure() << "ffmpeg cannot decode " << path;
    const uint32_t row_bytes = 3u * static_cast<uint32_t>(format.width);
    const uint32_t rows = RowCount(format);
    // An exact size match keeps raw[at] in range below. Eight frames of 321 x -240 must give 8 *
    // 240 * 963 = 1848960 bytes.
    if (raw.size() != size_t{frames} * rows * row_bytes)
        return ::testing::AssertionFailure() << "ffmpeg decodes " << raw.size() << " bytes, not " << frames
                                             << " frames of " << rows * row_bytes;
    // bgr24 stores blue first, so b % 3 is PatternByte's channel number and b / 3 its column.
    size_t at = 0;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t b = 0; b < row_bytes; ++b, ++at)
                if (PatternByte(i, b / 3, y, b % 3) != static_cast<uint8_t>(raw[at]))
                    return ::testing::AssertionFailure()
                           << "frame " << i << ", picture row " << y << ", column " << b / 3 << ", channel " << b % 3
                           << ": " << int{static_cast<uint8_t>(raw[at])} << ", not "
                           << int{PatternByte(i, b / 3, y, b % 3)};
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test
