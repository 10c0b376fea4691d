#pragma once

class DevServer;

// Installs every meeting module (its HTTP routes, WebSocket handlers and
// connection hooks) on a server. DevServer's constructor calls it, so the
// program and the tests get the same server.
void installDevModules(DevServer &server);
