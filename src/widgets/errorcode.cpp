/*
 * Turns numeric error codes into translated text and shows them in a modal box. A constant array
 * pairs codes with translation keys and is copied into a map at the first lookup. The box's body
 * comes from message(), which asks text() for the part that depends on the code; translation
 * happens only there, at the moment of the call.
 */
#include "errorcode.h"

#include "widgets/messagehandlewidget.h"

#include <QCoreApplication>

namespace {

// The key points to a string literal, which lives as long as the program, so the map can hold the
// bare pointer.
struct CodeKey
{
    uint32_t code;
    const char *key;
};

// In the order the table is filled.
constexpr CodeKey kCodeKeys[] = {
    {412, QT_TRANSLATE_NOOP("ErrorCode", "PARAMS_ERR")},
    {405, QT_TRANSLATE_NOOP("ErrorCode", "METHOD_NOT_ALLOWED")},
    {601, QT_TRANSLATE_NOOP("ErrorCode", "CLIENT_INVALID")},
    {1001, QT_TRANSLATE_NOOP("ErrorCode", "ROOM_EMPTY_NUM")},
    {1002, QT_TRANSLATE_NOOP("ErrorCode", "ROOM_NOT_EXIST")},
    {1003, QT_TRANSLATE_NOOP("ErrorCode", "ROOM_CAN_NOT_JOIN")},
    {1004, QT_TRANSLATE_NOOP("ErrorCode", "ROOM_PASSWORD_ERR")},
    {1005, QT_TRANSLATE_NOOP("ErrorCode", "ROOM_FULL")},
    {1101, QT_TRANSLATE_NOOP("ErrorCode", "AUTH_UNAUTHORIZED")},
    {1102, QT_TRANSLATE_NOOP("ErrorCode", "AUTH_CODE_FAILED")},
    {1103, QT_TRANSLATE_NOOP("ErrorCode", "AUTH_CODE_ERROR")},
    {1104, QT_TRANSLATE_NOOP("ErrorCode", "AUTH_USER_NOT_EXIST")},
    {2001, QT_TRANSLATE_NOOP("ErrorCode", "PEER_EMPTY_NAME")},
    {2002, QT_TRANSLATE_NOOP("ErrorCode", "PEER_IN_BLACK")},
    {2003, QT_TRANSLATE_NOOP("ErrorCode", "PEER_NOT_EXIST")},
    {2101, QT_TRANSLATE_NOOP("ErrorCode", "SHARE_NOT_ALLOWED")},
    {2102, QT_TRANSLATE_NOOP("ErrorCode", "SHARE_OCCUPIED")},
    {3001, QT_TRANSLATE_NOOP("ErrorCode", "APP_EMPTY_ID")},
    {4001, QT_TRANSLATE_NOOP("ErrorCode", "TOKEN_INVALID")},
    {4002, QT_TRANSLATE_NOOP("ErrorCode", "TOKEN_EMPTY")},
    {5001, QT_TRANSLATE_NOOP("ErrorCode", "MSG_EMPTY")},
    {5002, QT_TRANSLATE_NOOP("ErrorCode", "MSG_NOT_ALLOWED")},
    {6001, QT_TRANSLATE_NOOP("ErrorCode", "HOST_PASSWORD_ERR")},
    {6002, QT_TRANSLATE_NOOP("ErrorCode", "HOST_PERMISSION_DENY")},
    {701, QT_TRANSLATE_NOOP("ErrorCode", "NETWORK_ERROR")},
    {7001, QT_TRANSLATE_NOOP("ErrorCode", "SIG_PROTOCOL_ERROR")},
    {7101, QT_TRANSLATE_NOOP("ErrorCode", "STREAM_INFO_FORMAT_ERROR")},
    {7102, QT_TRANSLATE_NOOP("ErrorCode", "STREAM_INFO_NOT_EXTST")},
};

// Code to its untranslated key. Keys, not texts: a table of texts would keep
// the language of the first box after the user switched languages.
QMap<uint32_t, const char *> &codeTexts()
{
    static QMap<uint32_t, const char *> table;
    return table;
}

} // namespace

void ErrorCode::fillTable()
{
    // Inserting an existing code replaces its entry, so a second fill leaves the table as it was.
    for (const CodeKey &entry : kCodeKeys) {
        codeTexts().insert(entry.code, entry.key);
    }
}

bool ErrorCode::isTableFilled()
{
    return !codeTexts().isEmpty();
}

QString ErrorCode::text(uint32_t code)
{
    if (codeTexts().isEmpty()) {
        fillTable();
    }
    // An unknown code gives a null key, which must not reach tr(); callers get an empty string
    // instead.
    const char *key = codeTexts().value(code, nullptr);
    return key ? tr(key) : QString();
}

QString ErrorCode::message(uint32_t code)
{
    // Code 1005 gives the line with [1005], a blank line and the text for ROOM_FULL; a code
    // outside the table, such as 9999, gives the first line alone.
    QString message = tr("error code : [%1]").arg(code);
    const QString known = text(code);
    if (!known.isEmpty()) {
        message += QStringLiteral("\r\n\r\n") + known;
    }
    return message;
}

void ErrorCode::show(uint32_t code, QWidget *over)
{
    if (code == 0) {
        return;
    }
    auto *box = new MessageHandleWidget(MessageHandleWidget::TwoButtons, over);
    box->setText(tr("error"), message(code));
    box->hideCancelButton();
    // Runs a nested event loop in which other code can destroy windows, so neither pointer is used
    // after it returns.
    box->exec();
}
