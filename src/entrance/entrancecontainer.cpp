#include "entrancecontainer.h"

#include "base/appversion.h"
#include "base/paths.h"
#include "kernel/ikernel.h"
#include "services/icrashservice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 560;
constexpr int kCloseSize = 16;
} // namespace

EntranceContainer::EntranceContainer(QWidget *parent)
    : BaseShadowWidget(parent)
{
    setObjectName(QStringLiteral("EntranceContainer"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(scaled(kWidth), scaled(kHeight));

    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("EntranceInner"));
    auto *box = new QVBoxLayout(inner);

    auto *titleRow = new QHBoxLayout;
    m_title = new QLabel(QCoreApplication::translate("App", "Talmire"), inner);
    m_title->setObjectName(QStringLiteral("label_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_close = new QPushButton(inner);
    m_close->setObjectName(QStringLiteral("btn_close"));
    m_close->setFixedSize(scaled(kCloseSize), scaled(kCloseSize));
    m_close->setIcon(QIcon(QStringLiteral(":/Resources/public/close.png")));
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_close);
    box->addLayout(titleRow);
    box->addStretch();

    m_version = new QLabel(QString::fromLatin1(kAppVersion), inner);
    m_version->setObjectName(QStringLiteral("label_version"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setAlignment(Qt::AlignCenter);
    m_version->installEventFilter(this);
    box->addWidget(m_version);
    layout()->addWidget(inner);

    connect(m_close, &QPushButton::clicked, this, &EntranceContainer::closeAndQuit);
}

EntranceContainer::~EntranceContainer()
{
    emit sigClosed();
}

void EntranceContainer::closeAndQuit()
{
    // Closing the start window ends the program (nobody is signed in).
    close();
    QCoreApplication::quit();
}

bool EntranceContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_version && event->type() == QEvent::MouseButtonDblClick) {
        if (ICrashService *crash = getKernel()->getInterface<ICrashService>()) {
            QMetaObject::invokeMethod(crash, &ICrashService::uploadLogs, Qt::QueuedConnection);
        }
        return true;
    }
    return BaseShadowWidget::eventFilter(watched, event);
}
