/*
 * Passes one server through the feature installers in a fixed order. The order can matter:
 * connection hooks run in the order they were added, and a later WebSocket handler for the same
 * method replaces the earlier one.
 */
#include "devserver/devmodules.h"

#include "devserver/authapi.h"
#include "devserver/chatapi.h"
#include "devserver/devserver.h"
#include "devserver/mediaapi.h"
#include "devserver/meetingapi.h"
#include "devserver/objectstore.h"
#include "devserver/roomapi.h"
#include "devserver/siglingapi.h"
#include "devserver/updateapi.h"
#include "devserver/agendaapi.h"
#include "devserver/adminapi.h"

// Each module declares its installer in its own header and adds one line here.

void installDevModules(DevServer &server)
{
    Q_UNUSED(server)
    installAuthApi(server);
    installObjectStore(server);
    installUpdateApi(server);
    installRoomApi(server);
    installSiglingApi(server);
    installMediaApi(server);
    installChatApi(server);
    installAgendaApi(server);
    installAdminApi(server);
    installMeetingApi(server);
}
