#pragma once

#include "widgets/baseshadowwidget.h"

class QLabel;
class QPushButton;

// The start window a user sees before signing in. The sign-in and
// registration pages live in it; for now it carries the title, the version
// and the close button.
class EntranceContainer : public BaseShadowWidget
{
    Q_OBJECT

public:
    explicit EntranceContainer(QWidget *parent = nullptr);
    ~EntranceContainer() override;

    QLabel *versionLabel() const { return m_version; }

signals:
    // Emitted while the window is being destroyed.
    void sigClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeAndQuit();

    QLabel *m_title = nullptr;
    QLabel *m_version = nullptr;
    QPushButton *m_close = nullptr;
};
