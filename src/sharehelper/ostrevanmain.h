#pragma once

// The share helper's entry: reads the command line (-s mailbox key, -r media
// channel, -u user id, -d target, -t target type), joins the channel and
// shares the target until the client's Stop. Returns the event loop's result,
// or -1 when the command line cannot be used.
int ostrevanMain(int argc, char *argv[]);
