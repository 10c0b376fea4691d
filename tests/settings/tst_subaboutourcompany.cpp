// The about page: the client's version, and a log upload for every click on
// the button and every double click on the version, queued to the crash
// service.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "settings/subaboutourcompany.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

// Shows the about page alone, without the dialog, and counts the uploadLogs calls that reach the
// fake crash service. Clicks only queue a call, so the fakes are flushed before each count is
// read.
class tst_SubAboutOurCompany : public QObject
{
    Q_OBJECT

private slots:
    void versionAndUploads();
};

void tst_SubAboutOurCompany::versionAndUploads()
{
    FakeServices fakes;
    SubAboutOurCompany page;
    page.show();
    QCOMPARE(page.panelName(), QStringLiteral("OurCompany"));
    auto *version = page.findChild<QLabel *>(QStringLiteral("label_versionValue"));
    QCOMPARE(version->text(), QStringLiteral("2.21.06252"));
    // Only checks that the texts are there, not what they say; the label's name is printed when
    // one is empty.
    for (const char *name : {"label_companyName", "label_emailAddress", "label_phoneNum"}) {
        QVERIFY2(!page.findChild<QLabel *>(QString::fromLatin1(name))->text().isEmpty(), name);
    }

    auto *button = page.findChild<QPushButton *>(QStringLiteral("btn_logreports"));
    QCOMPARE(button->size(), QSize(90, 30));
    button->click();
    button->click();
    fakes.flush();
    // Two clicks must give two uploads; quick repeats are not merged into one.
    QCOMPARE(fakes.crash()->count("uploadLogs"), 2);
    // The upload has to run on the service's own thread, not on that of the page.
    QVERIFY(fakes.crash()->lastCall("uploadLogs").onOwnThread);

    QTest::mouseDClick(version, Qt::LeftButton);
    fakes.flush();
    QCOMPARE(fakes.crash()->count("uploadLogs"), 3);
    // A single click on the version must leave the count at 3.
    QTest::mouseClick(version, Qt::LeftButton);
    fakes.flush();
    QCOMPARE(fakes.crash()->count("uploadLogs"), 3);
}

QTEST_MAIN(tst_SubAboutOurCompany)
#include "tst_subaboutourcompany.moc"
