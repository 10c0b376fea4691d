#pragma once

// The errcodes the client knows (its error table). Every refusal of the
// development server answers with one of these, so that the client's error box
// can name it; module headers give them names for their own cases.

constexpr int kDevErrParams = 412;           // PARAMS_ERR
constexpr int kDevErrMethodNotAllowed = 405; // METHOD_NOT_ALLOWED
constexpr int kDevErrClientInvalid = 601;    // CLIENT_INVALID

constexpr int kDevErrRoomEmptyNum = 1001;   // ROOM_EMPTY_NUM
constexpr int kDevErrRoomNotExist = 1002;   // ROOM_NOT_EXIST
constexpr int kDevErrRoomCanNotJoin = 1003; // ROOM_CAN_NOT_JOIN
constexpr int kDevErrRoomPassword = 1004;   // ROOM_PASSWORD_ERR
constexpr int kDevErrRoomFull = 1005;       // ROOM_FULL

constexpr int kDevErrAuthUnauthorized = 1101; // AUTH_UNAUTHORIZED
constexpr int kDevErrAuthCodeFailed = 1102;   // AUTH_CODE_FAILED
constexpr int kDevErrAuthCodeError = 1103;    // AUTH_CODE_ERROR
constexpr int kDevErrAuthUserNotExist = 1104; // AUTH_USER_NOT_EXIST

constexpr int kDevErrPeerEmptyName = 2001; // PEER_EMPTY_NAME
constexpr int kDevErrPeerInBlack = 2002;   // PEER_IN_BLACK
constexpr int kDevErrPeerNotExist = 2003;  // PEER_NOT_EXIST

constexpr int kDevErrShareNotAllowed = 2101; // SHARE_NOT_ALLOWED
constexpr int kDevErrShareOccupied = 2102;   // SHARE_OCCUPIED

constexpr int kDevErrAppEmptyId = 3001; // APP_EMPTY_ID

constexpr int kDevErrTokenInvalid = 4001; // TOKEN_INVALID
constexpr int kDevErrTokenEmpty = 4002;   // TOKEN_EMPTY

constexpr int kDevErrMsgEmpty = 5001;      // MSG_EMPTY
constexpr int kDevErrMsgNotAllowed = 5002; // MSG_NOT_ALLOWED

constexpr int kDevErrHostPassword = 6001;   // HOST_PASSWORD_ERR
constexpr int kDevErrHostPermission = 6002; // HOST_PERMISSION_DENY

constexpr int kDevErrSigProtocol = 7001;        // SIG_PROTOCOL_ERROR
constexpr int kDevErrStreamInfoFormat = 7101;   // STREAM_INFO_FORMAT_ERROR
constexpr int kDevErrStreamInfoNotExist = 7102; // STREAM_INFO_NOT_EXTST
