/*
 * OutputFile: OUTPUT as a file that appears only when it is complete. The
 * result is made under a temporary name in OUTPUT's folder (so the final
 * rename stays on one volume), and Commit renames it to OUTPUT once the
 * writer has checked it. Until then the temporary file is held open with a
 * delete-on-close disposition, so the system removes it however the process
 * ends: an error, Ctrl-C, a crash, a timeout, or (under Wine) a SIGTERM or
 * SIGKILL that ends the process without running any of its code. A failure
 * thus leaves neither a partial file nor a clobbered OUTPUT.
 *
 * Messages name OUTPUT as the user gave it, never the temporary file.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUTS_OUTPUT_FILE_H
#define ORVANE_TOOLS_ORVANE_OUTPUTS_OUTPUT_FILE_H

#include <windows.h>

#include <string>

class OutputFile {
public:
    // Checks OUTPUT before any work: ToolError(OutputExists) for an existing
    // file without `replace`, ToolError(OutputUnwritable) for a folder or a
    // missing parent folder. Picks a free temporary name ending in
    // `extension` (".avi"); creates nothing yet.
    OutputFile(const std::wstring& given, bool replace, const std::wstring& extension);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    const std::wstring& Given() const { return m_given; }          // as on the command line
    const std::wstring& Path() const { return m_path; }            // full path of OUTPUT
    const std::wstring& TemporaryPath() const { return m_temporary; }
    // Whether OUTPUT is a file that the result replaces (--force on an
    // existing OUTPUT, INPUT as OUTPUT): only then must the result be on the
    // disk before the rename, or a crash could lose both.
    bool Replaces() const { return m_replaces; }

    // Has the system write the temporary file to the disk.
    // ToolError(OutputUnwritable) when that fails.
    void FlushToDisk();

    // Creates the temporary file, held open for reading and writing and
    // removed when the handle closes unless Commit ran first.
    // ToolError(OutputUnwritable). The handle stays owned by this object.
    HANDLE Create();

    // Moves the finished temporary file to OUTPUT (replacing a file there
    // only with `replace`). Call once everything written is checked.
    void Commit();

private:
    std::wstring m_given;
    std::wstring m_path;
    std::wstring m_temporary;
    bool m_replace;
    bool m_replaces = false;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_committed = false;
};

// Makes a file of our own (an encoder's status or log) that is removed
// however the process ends; see OutputFile. Empty path on failure.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();

    // Creates `path` (which must not exist), held open with delete on close.
    bool Create(const std::wstring& path, bool inheritable);
    // Closes it now, which removes it.
    void Close();
    // Closes it now and keeps it; false (and it goes) when it cannot be kept.
    bool Keep();
    HANDLE Handle() const { return m_handle; }
    const std::wstring& Path() const { return m_path; }
    // The bytes the file holds now (read through the held handle).
    std::string Contents() const;

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_path;
};

// CompletionRecord: the file `apply --completion-record FILE` names, the
// run's statement that it succeeded to its end: every frame the source
// produced went through the plug-in into OUTPUT, every write and the
// read-back succeeded, OUTPUT was committed. Nothing else says so: an exit
// code of 0 can come from a plug-in that ended the process, and frames on
// standard output from a run cut short.
//
// FILE is made (replacing one there) before any work, held so that it is
// removed however the process ends, so an unwritable FILE is said at once
// and no FILE outlives a run that did not complete. Complete() writes
//   status=complete
//   frames=N
// (UTF-8, CRLF) and keeps it.
class CompletionRecord {
public:
    // ToolError(OutputUnwritable) when FILE cannot be made.
    explicit CompletionRecord(const std::wstring& given);
    CompletionRecord(const CompletionRecord&) = delete;
    CompletionRecord& operator=(const CompletionRecord&) = delete;

    // The run completed with `frames` frames. ToolError(OutputUnwritable).
    void Complete(LONGLONG frames);

private:
    std::wstring m_given;
    HeldFile m_file;
};

#endif
