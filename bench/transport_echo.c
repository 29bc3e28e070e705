/*
 * transport_echo: the far end of bridge_bench's transport part, run under
 * Wine: for every `request` bytes read from standard input it writes
 * `reply` bytes to standard output, until the input ends. With the frame in
 * the request and the reply ("pipe"), that is a frame's way to a worker and
 * back through pipes; with only the messages ("shared"), the way it takes
 * when the frame stays in memory both processes map.
 *
 *   transport_echo pipe|shared REQUEST-BYTES REPLY-BYTES
 */
#include <windows.h>

#include <stdlib.h>

static int Exact(HANDLE handle, char* bytes, DWORD size, int writing)
{
    while (size > 0) {
        DWORD done = 0;
        BOOL ok = writing ? WriteFile(handle, bytes, size, &done, NULL) : ReadFile(handle, bytes, size, &done, NULL);
        if (!ok || done == 0) return 0;
        bytes += done;
        size -= done;
    }
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    const DWORD request = (DWORD)strtoul(argv[2], NULL, 10), reply = (DWORD)strtoul(argv[3], NULL, 10);
    char* buffer = VirtualAlloc(NULL, request > reply ? request : reply, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!buffer) return 1;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (Exact(in, buffer, request, 0))
        if (!Exact(out, buffer, reply, 1)) return 1;
    return 0;
}
