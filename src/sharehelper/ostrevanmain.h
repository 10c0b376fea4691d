#pragma once

// The share helper's entry: reads the command line (-s mailbox key, -r media
// channel, -u user id, -d target, -t target type), joins the channel and
// shares the target until the client's Stop. Returns the event loop's result,
// or -1 when the command line cannot be used.
int ostrevanMain(int argc, char *argv[]);

// A helper told to end by a signal (its client gone, the client ending it,
// its terminal closed) leaves the channel; if that does not end it this long
// after its event loop took over, SIGALRM does. A signal during the start
// never counts against it: the start goes on to the point where the helper
// can leave, however long that takes. The orderly end goes through several
// threads (the capture's, the engine's, the mailbox reader's) and takes over
// a second on a loaded machine; a shorter bound cut it off before its log's
// end.
constexpr int kOstrevanSignalEndSeconds = 3;
