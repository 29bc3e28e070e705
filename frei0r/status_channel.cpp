// The status channel's records, see status_channel.h.
#include "status_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvane_bridge {

namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8; nothing here checks that
// the input is valid.
void AppendString(std::string* out, const std::string& text)
{
    out->push_back('"');
    // Unsigned, because as a signed char a byte from 0x80 up would be negative and pass the c <
    // 0x20 test.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    out->push_back('"');
}

// Leaves the object open for the Field calls; the caller adds the closing brace and newline. The
// record name is not escaped, so it must need no escaping.
std::string Begin(const char* record, unsigned instance, long pid)
{
    return std::string("{\"record\": \"") + record + "\", \"instance\": " + std::to_string(instance) +
           ", \"pid\": " + std::to_string(pid);
}

void Field(std::string* line, const char* name, const std::string& text)
{
    *line += std::string(", \"") + name + "\": ";
    AppendString(line, text);
}

void Field(std::string* line, const char* name, unsigned long long number)
{
    *line += std::string(", \"") + name + "\": " + std::to_string(number);
}

}  // namespace

std::string UpLine(unsigned instance, long pid, const UpRecord& up)
{
    std::string line = Begin("up", instance, pid);
    Field(&line, "plugin", up.plugin);
    Field(&line, "bits", up.bits);
    Field(&line, "width", up.width);
    Field(&line, "height", up.height);
    return line + "}\n";
}

std::string FailedLine(unsigned instance, long pid, const FailedRecord& failed)
{
    std::string line = Begin("failed", instance, pid);
    Field(&line, "kind", failed.kind);
    Field(&line, "call", failed.call);
    Field(&line, "fault", failed.fault);
    Field(&line, "message", failed.message);
    Field(&line, "exit", static_cast<unsigned long long>(failed.exitCode));
    Field(&line, "frames", failed.frames);
    return line + "}\n";
}

std::string EndLine(unsigned instance, long pid, uint64_t frames)
{
    std::string line = Begin("end", instance, pid);
    Field(&line, "frames", frames);
    return line + "}\n";
}

void WriteStatus(const std::string& line)
{
    // Looked up for each record; unset and empty both mean that nothing is written.
    const char* path = std::getenv("ORVANE_STATUS");
    if (!path || !*path) return;
    // The mode applies only when the file is created. O_CLOEXEC keeps the descriptor out of a
    // program that another thread executes meanwhile.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write: O_APPEND puts the whole record at the end, whoever else appends.
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace orvane_bridge
