// The share settings page: the system default (-1) at the first opening, a
// chosen style announced and kept for the run but not across a restart, the
// show-others box stored with the configuration, and the pictures of the
// chosen and the other styles.
#include "fakeappcontext.h"
#include "fakeservices.h"

#include "config/quserconfig.h"
#include "config/tmsettingsmodel.h"
#include "settings/subscreensharesetting.h"

#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Ties a radio button, by object name, to its style number and to two pictures: the one shown
// while another style is chosen and the one shown while its own is.
struct StyleButton
{
    const char *name;
    int style;
    const char *plain;
    const char *chosen;
};

// Both the style numbers and the pictures are checked against this table, so a style added to the
// page needs a row here to be covered.
const StyleButton kButtons[] = {
    {"system_default", -1, "fullScreen_frame", "full_border_screen_pressed"},
    {"with_video_radio", 3, "coexist_screen_normal", "coexist_screen_pressed"},
    {"three_point_radio", 2, "Three_poin_screen", "Three_screen_pressed"},
    {"full_radio", 0, "full_screen", "full_screen_pressed"},
};

// Goes through QIcon at 32 by 32, the same way verifyPictures() reads a button, so equal pictures
// compare equal pixel by pixel. A missing resource gives a null image.
QImage picture(const char *name)
{
    return QIcon(QStringLiteral(":/Resources/public/%1.png").arg(QLatin1String(name)))
        .pixmap(32, 32)
        .toImage();
}

} // namespace

// Opens the page, clicks its radio buttons and compares the page, the model and the painted icons.
// There is no init() here, so the model keeps its values from test to test.
// systemDefaultAtFirstOpening() must therefore stay the first test, as it expects a store in which
// nothing has been chosen yet.
class tst_SubScreenShareSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void systemDefaultAtFirstOpening();
    void choiceAnnouncedAndKeptForTheRun_data();
    void choiceAnnouncedAndKeptForTheRun();
    void restart();

private:
    SubScreenShareSetting *openPage();
    QRadioButton *button(const char *name) const;
    // The button of `style` shows its chosen picture, every other its plain one.
    void verifyPictures(int style) const;
    // Asks the current application context at every call instead of keeping a pointer, because
    // restart() installs a second context for a while.
    TmSettingsModel *model() const
    {
        return AppContext::instance()->userConfig().settingsModel().data();
    }

    std::unique_ptr<FakeServices> m_fakes;
    QPointer<SubScreenShareSetting> m_page;
};

void tst_SubScreenShareSetting::initTestCase()
{
    m_fakes = std::make_unique<FakeServices>();
    // Two null images compare equal, so without the resources the picture checks could pass on
    // nothing. A failure here stops the run before the tests.
    QVERIFY(!picture("full_screen").isNull());
}

void tst_SubScreenShareSetting::cleanup()
{
    delete m_page;
}

void tst_SubScreenShareSetting::cleanupTestCase()
{
    m_fakes.reset();
}

SubScreenShareSetting *tst_SubScreenShareSetting::openPage()
{
    // Deletes the page of an earlier call first, so a test can reopen the page. After a deletion
    // m_page is null and this does nothing.
    delete m_page;
    m_page = new SubScreenShareSetting;
    m_page->show();
    return m_page;
}

QRadioButton *tst_SubScreenShareSetting::button(const char *name) const
{
    return m_page->findChild<QRadioButton *>(QString::fromLatin1(name));
}

// For style 2, three_point_radio must show Three_screen_pressed and the other three buttons their
// plain pictures. A failed check returns from this helper only, but the test still counts as
// failed.
void tst_SubScreenShareSetting::verifyPictures(int style) const
{
    for (const StyleButton &b : kButtons) {
        // As the button paints it: the "on" picture while checked.
        QRadioButton *radio = button(b.name);
        const QImage shown
            = radio->icon()
                  .pixmap(32, 32, QIcon::Normal, radio->isChecked() ? QIcon::On : QIcon::Off)
                  .toImage();
        QVERIFY2(shown == picture(b.style == style ? b.chosen : b.plain), b.name);
    }
}

void tst_SubScreenShareSetting::systemDefaultAtFirstOpening()
{
    QCOMPARE(model()->currentShareStyle(), -1);
    openPage();
    QCOMPARE(m_page->currentStyle(), -1);
    QVERIFY(button("system_default")->isChecked());
    QVERIFY(!button("full_radio")->isChecked());
    verifyPictures(-1);
    // Checks the mapping from button to number for the whole table, including the styles that are
    // not chosen.
    for (const StyleButton &b : kButtons) {
        QCOMPARE(m_page->styleOf(button(b.name)), b.style);
    }
    QVERIFY(m_page->findChild<QCheckBox *>(QStringLiteral("check_show_others"))->isChecked());
}

void tst_SubScreenShareSetting::choiceAnnouncedAndKeptForTheRun_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<int>>("announced");
    QTest::newRow("three-split") << QStringList{"three_point_radio"} << QList<int>{2};
    QTest::newRow("traditional, then system default")
        << QStringList{"with_video_radio", "system_default"} << QList<int>{3, -1};
    // Clicking the button that is already checked announces its style again, hence two zeros.
    QTest::newRow("full screen twice")
        << QStringList{"full_radio", "full_radio"} << QList<int>{0, 0};
}

void tst_SubScreenShareSetting::choiceAnnouncedAndKeptForTheRun()
{
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, announced);
    // The previous row's choice is still in the model, so each row starts again from the system
    // default.
    model()->setCurrentShareStyle(-1);
    // The model has two styles: currentShareStyle follows the clicks, while this one must be the
    // same after them.
    const int stored = model()->screenShareStyle();
    openPage();
    QSignalSpy spy(m_page.data(), &SubScreenShareSetting::sigSetScreenShareStyleByLocal);
    for (const QString &name : clicks) {
        button(name.toLatin1().constData())->click();
    }
    QList<int> got;
    for (const QList<QVariant> &args : qAsConst(spy)) {
        // The argument is carried as a ShareStyle, so it is taken out as that type and stored as
        // an int for the comparison.
        got.append(args.at(0).value<ShareStyle>());
    }
    QCOMPARE(got, announced);
    const int last = announced.last();
    QCOMPARE(m_page->currentStyle(), last);
    QCOMPARE(model()->currentShareStyle(), last);
    QCOMPARE(model()->screenShareStyle(), stored); // the stored style stays
    verifyPictures(last);

    // Reopened in the same run: the choice is there.
    openPage();
    QVERIFY(button(clicks.last().toLatin1().constData())->isChecked());
    verifyPictures(last);
}

// Changes two things, the style and the show-others box, and saves. After the simulated restart
// only the box may still differ from its default.
void tst_SubScreenShareSetting::restart()
{
    QUserConfig &config = m_fakes->context()->userConfig();
    config.setUserId(QStringLiteral("42"));
    config.setUserName(QStringLiteral("Ann"));
    openPage();
    button("three_point_radio")->click();
    auto *others = m_page->findChild<QCheckBox *>(QStringLiteral("check_show_others"));
    QSignalSpy announced(model(), &TmSettingsModel::sigShareWithOthersShow);
    // The box starts checked, so one click turns it off.
    others->click();
    QCOMPARE(announced.count(), 1);
    QVERIFY(!model()->shareWithOthersShow());
    delete m_page;
    // Must come before the second context is installed, which can only find what is in the file by
    // then.
    QVERIFY(config.SaveConfig());

    // A new run reads the file into a new store.
    FakeAppContext nextRun;
    nextRun.install();
    openPage();
    QVERIFY(button("system_default")->isChecked());
    verifyPictures(-1);
    QVERIFY(!m_page->findChild<QCheckBox *>(QStringLiteral("check_show_others"))->isChecked());
    // nextRun is destroyed when this function returns, before cleanup() runs, so the page that
    // uses it has to go here.
    delete m_page;
    // Puts the fixture's context back before nextRun is destroyed, so that the installed context
    // is again one that outlives this test.
    m_fakes->context()->install();
}

QTEST_MAIN(tst_SubScreenShareSetting)
#include "tst_subscreensharesetting.moc"
