/*
 * OutputFile: OUTPUT as a file that appears only when it is complete. The
 * frames go to a temporary file in OUTPUT's folder (so the final rename stays
 * on one volume); Commit renames it to OUTPUT, and a destructor without
 * Commit removes it, so a failure leaves neither a partial file nor a
 * clobbered one.
 */
#ifndef ORVANE_TOOLS_ORVANE_OUTPUT_FILE_H
#define ORVANE_TOOLS_ORVANE_OUTPUT_FILE_H

#include <string>

class OutputFile {
public:
    // Checks OUTPUT before any work: ToolError(OutputExists) for an existing
    // file without `replace`, ToolError(OutputUnwritable) for a folder or a
    // missing parent folder. Picks a free temporary name; creates nothing.
    OutputFile(const std::wstring& path, bool replace);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    const std::wstring& Path() const { return m_path; }  // full path of OUTPUT
    const std::wstring& TemporaryPath() const { return m_temporary; }

    // Moves the finished temporary file to OUTPUT (replacing a file there
    // only with `replace`). Call once the temporary file is closed.
    void Commit();

private:
    std::wstring m_path;
    std::wstring m_temporary;
    bool m_replace;
    bool m_committed = false;
};

#endif
