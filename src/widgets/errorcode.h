#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>

class QWidget;

// The meeting server's error codes and the error box that shows them. Used
// only through its static members; the class gives the texts their
// translation context.
class ErrorCode : public QObject
{
    Q_OBJECT

public:
    ErrorCode() = delete;

    // A modal error box with the code and, for a known code, its text. Code 0
    // shows nothing. Given a window, the box stands over it and goes with it.
    // It returns when the box is closed: the caller may be gone by then and
    // touches nothing of its own afterwards unless a QPointer says it still
    // exists. GUI thread only.
    static void show(uint32_t code, QWidget *over = nullptr);

    static void fillTable();
    // The code's text in the language installed now; empty for an unknown code.
    static QString text(uint32_t code);
    // What the box says below its title.
    static QString message(uint32_t code);
    static bool isTableFilled();
};
