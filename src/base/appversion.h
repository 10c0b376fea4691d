#pragma once

// The application version shown in the log banners and sent to the server.
inline constexpr const char kAppVersion[] = "2.21.06252";
