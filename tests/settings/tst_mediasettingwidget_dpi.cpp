// The settings dialog at a DPI scale of 1.5: the dialog, its title bar, close
// button, index column and index buttons grow by the factor, cut to integers.
#include "fakeservices.h"

#include "base/paths.h"
#include "settings/mediasettingwidget.h"
#include "settings/subsettingpanelbase.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Opens the settings dialog with two placeholder pages, so that the measured sizes come from the
// dialog's own frame and index column and not from a real page's content. main fixes the font DPI
// before the application exists, then initScreenDpi derives the factor, and only then does the
// test object run. The single test confirms the factor first, because the sizes after it are
// worked out for 1.5 and mean nothing at another scale.
class StandInPage : public SubSettingPanelBase
{
    Q_OBJECT

public:
    StandInPage(const QString &id, QWidget *parent)
        : SubSettingPanelBase(parent)
        , m_id(id)
    {
    }
    QString panelName() const override { return m_id; }
    QString panelTitle() const override { return m_id; }

private:
    QString m_id;
};

} // namespace

class tst_MediaSettingWidgetDpi : public QObject
{
    Q_OBJECT

private slots:
    void scaledSizes();
};

void tst_MediaSettingWidgetDpi::scaledSizes()
{
    QCOMPARE(dpiScale(), 1.5);
    FakeServices fakes;
    SettingsPageRegistry registry;
    registry.add(SettingsPagePosition::Video, SettingsPageAudience::Everyone, [](QWidget *p) {
        return new StandInPage(QStringLiteral("videoSettingPanel"), p);
    });
    registry.add(SettingsPagePosition::About, SettingsPageAudience::Everyone,
                 [](QWidget *p) { return new StandInPage(QStringLiteral("OurCompany"), p); });

    auto *dialog = new MediaSettingWidget(QStringLiteral("OurCompany"), registry);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // 1125 by 900 is 750 by 600 at a factor of 1.5.
    QCOMPARE(dialog->size(), QSize(1125, 900));
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("MediaSettingTitleWidget"))->height(), 75);
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("settings_close_btn"))->size(),
             QSize(24, 24));
    QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("widget_index_panel"))->width(), 213);
    const QList<QPushButton *> buttons
        = dialog->findChildren<QPushButton *>(QStringLiteral("settingIndexBtn"));
    QCOMPARE(buttons.size(), 2);
    for (QPushButton *button : buttons) {
        // The height shows the cut: 33 * 1.5 is 49.5, which becomes 49, where rounding would give
        // 50.
        QCOMPARE(button->size(), QSize(195, 49));
    }
    delete dialog;
}

int main(int argc, char **argv)
{
    // The scale comes from the screen's logical DPI: 144 / 96.
    qputenv("QT_FONT_DPI", "144");
    // Qt reads QT_FONT_DPI while the application object starts up, so the variable has to be set
    // before this line; initScreenDpi needs the screen that exists after it.
    QApplication app(argc, argv);
    initScreenDpi();
    tst_MediaSettingWidgetDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mediasettingwidget_dpi.moc"
