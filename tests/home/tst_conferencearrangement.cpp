// The scheduling dialog: the record it hands over (times read from what the
// buttons show, placeholders meaning no time, in either language), the
// unlimited-time box, and closing without a record, with the owner deleting
// the dialog from inside the signal as the home page does.

#include "screenshot.h"

#include "base/textutils.h"
#include "home/calendarwidget.h"
#include "home/conferencearrangementwidget.h"
#include "home/datetimeinputbutton.h"
#include "home/daylabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

// Drives the dialog with simulated clicks and key presses and checks what its two signals carry.
// Each test calls openDialog(), which builds the dialog, attaches two spies and then the handlers
// that delete it, and keeps a guarded pointer in m_dialog. arrange() presses the confirming button
// and returns the MeetingInfo the spy recorded. After either signal the raw pointer from
// openDialog() is dead, so later checks go through m_dialog and the spies. init() selects English
// before each run, a test may switch language before opening the dialog, and cleanup() undoes
// dialog, translator and style sheet.
enum class Language { English, Chinese };

// Used to parse the button text and the record's times back into dates. It stops at the minute, so
// a parsed time has zero seconds.
const QString kFormat = QStringLiteral("yyyy/MM/dd hh:mm");

// On the box's indicator: a wide box ignores clicks beside its text.
void clickBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Finds a descendant by object name and type, and gives null when either differs. The names passed
// in must match the dialog's object names letter for letter, unusual spellings included.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Lets a Language travel through QVariant, which addColumn and QFETCH need. It has to stand
// outside the namespace and before the first such use.
Q_DECLARE_METATYPE(Language)

class tst_ConferenceArrangement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the _data slot of the same name and runs it once per row, with
    // init() and cleanup() around every row.
    void untouchedGivesEmptyRecord_data();
    void untouchedGivesEmptyRecord();
    void fieldsReachTheRecord_data();
    void fieldsReachTheRecord();
    void dismissedPickerKeepsClickTime();
    void chosenDayReachesTheRecord();
    void unlimitedTimeClearsTimes_data();
    void unlimitedTimeClearsTimes();
    void closingGivesNoRecord_data();
    void closingGivesNoRecord();
    void minimiseKeepsTheDialog();
    void screenshots_data();
    void screenshots();

private:
    void useLanguage(Language language);
    // A shown dialog that, like the home page, is deleted from inside either
    // signal; the spies see the emissions.
    ConferenceArrangementWidget *openDialog();
    MeetingInfo arrange();

    // A single translator reloaded for each language. It is a member because an installed
    // translator must stay alive while the application uses it.
    QTranslator m_translator;
    // Becomes null by itself when a signal handler deletes the dialog, which is how the tests see
    // that deletion and how cleanup() avoids a second one.
    QPointer<ConferenceArrangementWidget> m_dialog;
    // Both spies are owned here rather than by the dialog, so their recorded emissions can still
    // be read after it is gone.
    std::unique_ptr<QSignalSpy> m_closed;
    std::unique_ptr<QSignalSpy> m_completed;
};

void tst_ConferenceArrangement::initTestCase()
{
    // QSignalSpy can only record an argument whose type the meta-type system knows, and arrange()
    // reads the record back from such an argument.
    qRegisterMetaType<MeetingInfo>();
}

void tst_ConferenceArrangement::init()
{
    useLanguage(Language::English);
}

void tst_ConferenceArrangement::cleanup()
{
    // The spies go first, while any dialog still open is alive. Deleting the dialog is a no-op if
    // a signal handler already did so, since m_dialog is then null.
    m_closed.reset();
    m_completed.reset();
    delete m_dialog.data();
    QCoreApplication::removeTranslator(&m_translator);
    qApp->setStyleSheet(QString());
}

void tst_ConferenceArrangement::useLanguage(Language language)
{
    // Taken out before loading, because the same object is refilled with the other language.
    // Removing a translator that is not installed does no harm.
    QCoreApplication::removeTranslator(&m_translator);
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY(m_translator.load(language == Language::English ? QStringLiteral(":/talmire_en.qm")
                                                            : QStringLiteral(":/talmire_zh.qm")));
    QCoreApplication::installTranslator(&m_translator);
}

ConferenceArrangementWidget *tst_ConferenceArrangement::openDialog()
{
    auto *dialog = new ConferenceArrangementWidget;
    m_dialog = dialog;
    // Slots run in the order they were connected, so the spies must be attached before the
    // deleting handlers below. Each spy then has its copy of the arguments by the time the dialog
    // dies.
    m_closed = std::make_unique<QSignalSpy>(dialog, &ConferenceArrangementWidget::Signal_ArrangeClose);
    m_completed = std::make_unique<QSignalSpy>(dialog,
                                               &ConferenceArrangementWidget::Signal_ArrangeCompleted);
    // Deleting the sender inside its own signal means the dialog must not touch its members after
    // emitting; these handlers put that to the test.
    connect(dialog, &ConferenceArrangementWidget::Signal_ArrangeClose, dialog,
            [dialog] { delete dialog; });
    connect(dialog, &ConferenceArrangementWidget::Signal_ArrangeCompleted, dialog,
            [dialog](const MeetingInfo &) { delete dialog; });
    dialog->show();
    // Null when the window does not appear in time, so callers check the result before using it.
    // m_dialog still holds the dialog then, and cleanup() frees it.
    return QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

MeetingInfo tst_ConferenceArrangement::arrange()
{
    // A default MeetingInfo stands for failure here and below. It can look like a record with
    // empty fields, so tests expecting empty fields should also check the completed count.
    if (!m_dialog) {
        return {};
    }
    QTest::mouseClick(child<QPushButton>(m_dialog, "ArrangeBtn"), Qt::LeftButton);
    if (m_completed->count() != 1) {
        return {};
    }
    // The first index picks the emission, the second its argument. By now the dialog has been
    // deleted, and the value comes from the spy's own copy.
    return m_completed->at(0).at(0).value<MeetingInfo>();
}

void tst_ConferenceArrangement::untouchedGivesEmptyRecord_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("English") << Language::English;
    QTest::newRow("Chinese") << Language::Chinese;
}

void tst_ConferenceArrangement::untouchedGivesEmptyRecord()
{
    QFETCH(Language, language);
    useLanguage(language);

    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    const QString begin = language == Language::English ? QStringLiteral("Start time")
                                                         : QStringLiteral("开始时间");
    // Checked before the click, so that the empty start time below shows a visible placeholder
    // being turned into no time, in the language of the row.
    QCOMPARE(dialog->startButton()->text(), begin);

    const MeetingInfo info = arrange();

    QCOMPARE(m_completed->count(), 1);
    QCOMPARE(m_closed->count(), 0);
    QVERIFY(!m_dialog);
    for (const QString &text : {info.theme, info.startTime, info.endTime, info.members,
                                info.hostCode, info.lectureCode}) {
        QVERIFY2(text.isEmpty(), qPrintable(text));
    }
    // All four device flags are on unless the user clears them.
    QVERIFY(info.lectureMicrophoneOn && info.lectureCameraOn);
    QVERIFY(info.classMicrophoneOn && info.classCameraOn);
}

void tst_ConferenceArrangement::fieldsReachTheRecord_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("lecture microphone") << QStringLiteral("OpenMicrophoneBtn_lecture");
    QTest::newRow("lecture camera") << QStringLiteral("OpenCameraBtn_lecture");
    QTest::newRow("class microphone") << QStringLiteral("OpenMicrophoneBtn_Class");
    QTest::newRow("class camera") << QStringLiteral("OpenCameraBtn_Class");
}

void tst_ConferenceArrangement::fieldsReachTheRecord()
{
    // Each row unticks one box. In the "class camera" row only classCameraOn may be false and the
    // other three must stay true, so two flags swapped on the way to the record would show up.
    QFETCH(QString, box);

    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    // The markup must arrive in the record as typed, neither stripped nor escaped.
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_MeetingTheme"), QStringLiteral("Weekly <b>review</b>"));
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_MeetingMenber"), QStringLiteral("13800000000"));
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_hostCode"), QStringLiteral("627384"));
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_lectureCode"), QStringLiteral("4411"));
    QCheckBox *deviceBox = dialog->findChild<QCheckBox *>(box);
    clickBox(deviceBox);
    QVERIFY(!deviceBox->isChecked());
    // An end earlier than the start goes out as it stands.
    dialog->startButton()->setDateTime(QDateTime(QDate(2027, 3, 2), QTime(10, 0)));
    dialog->endButton()->setDateTime(QDateTime(QDate(2027, 3, 1), QTime(9, 0)));

    const MeetingInfo info = arrange();

    QCOMPARE(m_completed->count(), 1);
    QCOMPARE(info.theme, QStringLiteral("Weekly <b>review</b>"));
    QCOMPARE(info.members, QStringLiteral("13800000000"));
    QCOMPARE(info.hostCode, QStringLiteral("627384"));
    QCOMPARE(info.lectureCode, QStringLiteral("4411"));
    QCOMPARE(info.startTime, QStringLiteral("2027/03/02 10:00"));
    QCOMPARE(info.endTime, QStringLiteral("2027/03/01 09:00"));
    QCOMPARE(info.lectureMicrophoneOn, box != QLatin1String("OpenMicrophoneBtn_lecture"));
    QCOMPARE(info.lectureCameraOn, box != QLatin1String("OpenCameraBtn_lecture"));
    QCOMPARE(info.classMicrophoneOn, box != QLatin1String("OpenMicrophoneBtn_Class"));
    QCOMPARE(info.classCameraOn, box != QLatin1String("OpenCameraBtn_Class"));
}

void tst_ConferenceArrangement::dismissedPickerKeepsClickTime()
{
    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    DateTimeInputButton *start = dialog->startButton();
    CalendarWidget *calendar = start->calendar();

    // The button shows whole minutes, so the shown time can lie before the click. A click at
    // 10:00:45 shows 10:00, which is earlier than the click but later than the lower bound of
    // 09:59:45.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    QTest::mouseClick(start, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(calendar->isVisible());
    // The position is relative to the popup, so negative coordinates land outside it and dismiss
    // it.
    QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(-40, -40));
    QTRY_VERIFY(!calendar->isVisible());

    const QString shown = start->text();
    const QDateTime clicked = QDateTime::fromString(shown, kFormat);
    QVERIFY2(clicked.isValid() && clicked >= before && clicked <= after, qPrintable(shown));
    // The popup opens to the left under the start button, to the right under the end one.
    QCOMPARE(calendar->geometry().left(), start->mapToGlobal(QPoint(0, 0)).x());

    const MeetingInfo info = arrange();
    // Dismissing the popup does not take back the time the click put on the button, while the
    // untouched end button still yields no time.
    QCOMPARE(info.startTime, shown);
    QCOMPARE(info.endTime, QString());
}

void tst_ConferenceArrangement::chosenDayReachesTheRecord()
{
    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    DateTimeInputButton *end = dialog->endButton();
    CalendarWidget *calendar = end->calendar();

    QTest::mouseClick(end, Qt::LeftButton);
    QVERIFY(calendar->isVisible());
    // QRect::right() is left plus width minus one, so the button's last pixel column is compared,
    // not the one after it.
    QCOMPARE(calendar->geometry().right(), end->mapToGlobal(QPoint(end->width() - 1, 0)).x());
    calendar->sltShowNextMonth();
    // Read after paging, because the month depends on the day the test runs. Adding 14 days to the
    // 1st gives the 15th, the cell clicked next.
    const QDate chosenMonth(calendar->shownYear(), calendar->shownMonth(), 1);
    QTest::mouseClick(calendar->dayLabelAt(15), Qt::LeftButton);
    QTest::mouseClick(calendar->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!calendar->isVisible());

    const MeetingInfo info = arrange();
    // Only the date is compared, since the clock time comes from the moment the button was
    // clicked.
    QCOMPARE(QDateTime::fromString(info.endTime, kFormat).date(), chosenMonth.addDays(14));
    QCOMPARE(info.startTime, QString());
}

void tst_ConferenceArrangement::unlimitedTimeClearsTimes_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::newRow("English") << Language::English << QStringLiteral("Start time")
                             << QStringLiteral("End time");
    QTest::newRow("Chinese") << Language::Chinese << QStringLiteral("开始时间")
                             << QStringLiteral("结束时间");
}

void tst_ConferenceArrangement::unlimitedTimeClearsTimes()
{
    QFETCH(Language, language);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    useLanguage(language);

    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    dialog->startButton()->setDateTime(QDateTime(QDate(2027, 5, 1), QTime(9, 0)));
    dialog->endButton()->setDateTime(QDateTime(QDate(2027, 5, 1), QTime(10, 0)));
    auto *unlimited = child<QCheckBox>(dialog, "checkBox_unlimitedTime");

    clickBox(unlimited);
    QVERIFY(!dialog->startButton()->isEnabled());
    QVERIFY(!dialog->endButton()->isEnabled());
    QCOMPARE(dialog->startButton()->text(), begin);
    QCOMPARE(dialog->endButton()->text(), end);

    // Unchecking brings the buttons back, not the earlier choices.
    clickBox(unlimited);
    QVERIFY(dialog->startButton()->isEnabled());
    QVERIFY(dialog->endButton()->isEnabled());
    QCOMPARE(dialog->startButton()->text(), begin);

    // The third click leaves the box ticked, so the record is taken with the buttons disabled and
    // showing their placeholders.
    clickBox(unlimited);
    const MeetingInfo info = arrange();
    QCOMPARE(m_completed->count(), 1);
    QCOMPARE(info.startTime, QString());
    QCOMPARE(info.endTime, QString());
}

void tst_ConferenceArrangement::closingGivesNoRecord_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close") << QStringLiteral("Close_btn");
    QTest::newRow("cancel") << QStringLiteral("cancleArraneBtn");
}

void tst_ConferenceArrangement::closingGivesNoRecord()
{
    QFETCH(QString, button);

    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_MeetingTheme"), QStringLiteral("Drafted"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);

    // Both buttons must take the closing path: one close signal, no record despite the typed
    // theme, and a dialog deleted from inside the signal.
    QCOMPARE(m_closed->count(), 1);
    QCOMPARE(m_completed->count(), 0);
    QVERIFY(!m_dialog);
}

void tst_ConferenceArrangement::minimiseKeepsTheDialog()
{
    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    QTest::keyClicks(child<QLineEdit>(dialog, "lineEdit_MeetingTheme"), QStringLiteral("Drafted"));

    QTest::mouseClick(child<QPushButton>(dialog, "Mini_btn"), Qt::LeftButton);

    // Window systems may minimise with a delay, hence the retrying check.
    QTRY_VERIFY(dialog->isMinimized());
    QVERIFY(m_dialog);
    QCOMPARE(m_closed->count(), 0);
    QCOMPARE(m_completed->count(), 0);
    QCOMPARE(child<QLineEdit>(dialog, "lineEdit_MeetingTheme")->text(), QStringLiteral("Drafted"));
}

void tst_ConferenceArrangement::screenshots_data()
{
    // Borrows the two language rows, so a language added there is also pictured here.
    untouchedGivesEmptyRecord_data();
}

void tst_ConferenceArrangement::screenshots()
{
    QFETCH(Language, language);
    useLanguage(language);
    QFile sheet(QStringLiteral(":/Resources/main.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // Applied to the whole application before the dialog is built, so the pictures show it styled.
    // cleanup() clears the sheet again, and the other tests run without it.
    qApp->setStyleSheet(scaleStyleSheet(QString::fromUtf8(sheet.readAll()), 1.0));

    ConferenceArrangementWidget *dialog = openDialog();
    QVERIFY(dialog);
    const QString suffix = language == Language::English ? QStringLiteral("en") : QStringLiteral("zh");
    saveScreenshot(dialog, QStringLiteral("conferencearrangement_") + suffix);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    saveScreenshot(dialog->startButton()->calendar(), QStringLiteral("conferencearrangement_picker_") + suffix);
    dialog->startButton()->calendar()->close();
}

// Expands to a main() that creates the application and runs the private slots. The moc file is
// included below because the Q_OBJECT class lives in this source file.
QTEST_MAIN(tst_ConferenceArrangement)
#include "tst_conferencearrangement.moc"
