// The update dialog against a fake version service: pages, progress in KiB,
// retry, cancel on close, and the installer only after confirmation.
#include "app/appupdatewidget.h"
#include "fakeservices.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives the dialog from both ends: the tests click its buttons as a user would, and emit the fake
// service's signals by hand to play the download. Results are read from the pages' widgets and
// from the service's count of calls by name. The update button on the start page has to be clicked
// first, as it requests the download and moves the dialog from stage 0 to 1; the finished download
// brings stage 2. Each test has a service and dialog of its own, so counts start afresh.
class tst_AppUpdate : public QObject
{
    Q_OBJECT

private slots:
    void startPageShowsVersionAsText();
    void progressInKiB();
    void oneDownloadPerRetry();
    void closingCancels();
    void installerWaitsForConfirmation();
};

void tst_AppUpdate::startPageShowsVersionAsText()
{
    FakeVersionService service;
    AppUpdateWidget dialog(QStringLiteral("3.1"), QStringLiteral("<img src=x>"), nullptr, &service);
    QCOMPARE(dialog.size(), QSize(500, 335));
    QCOMPARE(dialog.stage(), 0);
    for (const char *picture : {":/Resources/InstallAndUpdate/DetectionUpgrade.jpg",
                                ":/Resources/InstallAndUpdate/install.png",
                                ":/Resources/InstallAndUpdate/SuccessfulInstallation.png"}) {
        // A missing resource raises no error by itself, it only gives a null pixmap.
        QVERIFY2(!QPixmap(QString::fromLatin1(picture)).isNull(), picture);
    }
    const QString text = dialog.startPage()->text();
    QVERIFY(text.contains(QStringLiteral("New version detected3.1")));
    // The description must arrive escaped, or the label could render it as markup.
    QVERIFY(text.contains(QStringLiteral("&lt;img src=x&gt;")));
    dialog.startPage()->updateButton()->click();
    QCOMPARE(service.count("downloadLatest"), 1);
    QCOMPARE(dialog.stage(), 1);
    QVERIFY(dialog.updatingPage());
    // The dialog is never shown here, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the widget itself was hidden.
    QVERIFY(!dialog.updatingPage()->completedWidget()->isVisibleTo(&dialog));
}

void tst_AppUpdate::progressInKiB()
{
    FakeVersionService service;
    AppUpdateWidget dialog(QStringLiteral("3.1"), QString(), nullptr, &service);
    dialog.startPage()->updateButton()->click();
    // 5243880 bytes are 5120.98 KiB, so the expected 5120 also pins rounding down.
    emit service.sigProgress(5 * 1024 * 1024 + 1000, 10 * 1024 * 1024);
    QProgressBar *bar = dialog.updatingPage()->progressBar();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 10240);
    QCOMPARE(bar->value(), 5120);
}

void tst_AppUpdate::oneDownloadPerRetry()
{
    FakeVersionService service;
    AppUpdateWidget dialog(QStringLiteral("3.1"), QString(), nullptr, &service);
    dialog.show();
    dialog.startPage()->updateButton()->click();
    QCOMPARE(service.count("downloadLatest"), 1);
    Updating *page = dialog.updatingPage();
    emit service.sigDownloadError(QNetworkReply::TimeoutError);
    // A repeated error must not add a download: the count after the retry is 2, not 3.
    emit service.sigDownloadError(QNetworkReply::TimeoutError);
    QVERIFY(page->completedWidget()->isVisible());
    QCOMPARE(page->nextStepButton()->text(), QStringLiteral("Retry"));
    QCOMPARE(page->statusLabel()->text(), QStringLiteral("Download failed, please try again"));
    page->nextStepButton()->click();
    QCOMPARE(service.count("downloadLatest"), 2);
    QVERIFY(!page->completedWidget()->isVisible());
    // A click on the hidden button (or a second one) starts nothing more.
    page->nextStepButton()->click();
    QCOMPARE(service.count("downloadLatest"), 2);
    // The bar follows the new download.
    emit service.sigProgress(2048, 4096);
    QCOMPARE(page->progressBar()->value(), 2);
}

void tst_AppUpdate::closingCancels()
{
    FakeVersionService service;
    // On the heap because closing has to delete the dialog, which the guard detects. The checks
    // after the click still read it, so the deletion must wait for the event loop that QTRY_VERIFY
    // runs.
    auto *dialog = new AppUpdateWidget(QStringLiteral("3.1"), QString(), nullptr, &service);
    QPointer<AppUpdateWidget> guard(dialog);
    dialog->show();
    dialog->startPage()->updateButton()->click();
    dialog->closeButton()->click();
    QCOMPARE(service.count("cancel"), 1);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QTRY_VERIFY(!guard);
}

void tst_AppUpdate::installerWaitsForConfirmation()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("installed"));
    const QString installer = dir.filePath(QStringLiteral("setup.sh"));
    {
        // The block closes the file, so the script is completely written before it is started.
        QFile file(installer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The relative path puts the marker beside the script only if the script runs with that
        // directory as its working directory.
        file.write("#!/bin/sh\ntouch installed\n");
    }
    FakeVersionService service;
    AppUpdateWidget dialog(QStringLiteral("3.1"), QString(), nullptr, &service);
    QSignalSpy end(&dialog, &AppUpdateWidget::sigEndCurrentProcess);
    dialog.show();
    dialog.startPage()->updateButton()->click();
    emit service.sigDownloadFinish(installer);
    QCOMPARE(dialog.stage(), 2);
    Updating *page = dialog.updatingPage();
    QVERIFY(page->completedWidget()->isVisible());
    QCOMPARE(page->nextStepButton()->text(), QStringLiteral("Try it now"));
    QCOMPARE(end.count(), 0);
    // Progress after the finish is ignored.
    emit service.sigProgress(1, 1024);
    QVERIFY(!QFile::exists(marker));

    page->nextStepButton()->click();
    QCOMPARE(end.count(), 1);
    // The installer is a separate process, so its marker can appear some time after the click.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
}

QTEST_MAIN(tst_AppUpdate)

#include "tst_appupdate.moc"
