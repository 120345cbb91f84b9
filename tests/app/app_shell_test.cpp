// The real main dialog on the offscreen platform, over real temporary archives.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "../../app/dialog_template.h"
#include "../../app/qt/help_launcher.h"
#include "../../app/qt/resources.h"
#include "../../app/qt/tagger_app.h"
#include "../../app/qt/tagger_dlg.h"
#include "../../app/qt/window_system.h"
#include "../../app/run_texts.h"
#include "../../platform/message.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/forwarding_file_system.h"
#include "box_watcher.h"

namespace {

// Used in two roles: as a file name inside kAlbum, and as the entry from which TaggedTrack works
// out the bytes the tagged file must hold.
constexpr char kTrack[] = "01 - Ночь.mp3";
constexpr char kAlbum[] = "Ночной город";
// How long a desktop, a window manager's frame or a copy of this program may take: generous, for
// a slow machine whose cores are busy with other work (a sanitizer build is slower still).
constexpr int kSlowLimitMs = 120000;

// Takes the size from the view rather than looking for a terminating null, so any std::string or
// string constant converts whole. Test results come back as UTF-8 std::strings, and this lets them
// be compared with the QStrings the widgets and boxes hold.
QString Q(std::string_view str) {
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// Finds a control by the object name "control<id>", so it relies on CTaggerDlg naming each control
// after its template id. It gives null when no direct or nested child has that name.
QPushButton* ButtonOf(const CTaggerDlg& dlg, int nId) {
    return dlg.findChild<QPushButton*>(QStringLiteral("control%1").arg(nId));
}

// Runs the dialog modally, as the program does, with the scenario played inside its loop. A
// scenario that leaves the dialog open has it ended, so a failing test cannot hang.
int RunModal(CTaggerDlg& dlg, const std::function<void()>& scenario) {
    // Queued with a zero delay, the scenario runs only once DoModal has entered its loop, so the
    // dialog is shown and modal when it starts. With &dlg as the context, the call is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, &dlg, [&] {
        scenario();
        // This covers a scenario that returned early, such as a failed QVERIFY inside it. Closing
        // the dialog lets DoModal return instead of waiting for a user.
        if (dlg.isVisible()) dlg.done(QDialog::Rejected);
    });
    // This gives what DoModal returns. The cancel test expects kIdCancel for every way of closing,
    // the close box included.
    return dlg.DoModal();
}

std::string TaggedTrack(const std::string& strOriginal, const std::string& strEntry) {
    // The expected bytes after tagging: the entry's name goes through TrackTitle and then
    // SongTitle, and Tagged applies the result to the untagged bytes. Tests compare the archive's
    // files against this rather than against bytes written out literally.
    return Tagged(strOriginal, SongTitle(TrackTitle(strEntry)));
}

// The file layer with every opening slowed, so that a run lasts long enough to act during it,
// and one operation at a time, so that how long it lasts is known.
class CSlowFileSystem : public CForwardingFileSystem {
public:
    // The delay is applied to every OpenExisting call, on whichever thread the run uses.
    explicit CSlowFileSystem(std::chrono::milliseconds delay) : m_delay(delay) {}
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        // The sleep comes before the count and before forwarding, so m_nOpenings only grows once
        // the delay has passed. A reader sees at most one opening per delay period.
        std::this_thread::sleep_for(m_delay);
        // The counter is atomic because the test's timers read it on the GUI thread while the
        // openings may run elsewhere.
        ++m_nOpenings;
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    // With one operation at a time, the openings follow one another. The counts the tests check
    // (at least 2 to act, fewer than 8 when acting, exactly 8 at the end) then grow steadily with
    // time.
    std::size_t Concurrency() const noexcept override { return 1; }
    // It is public so the tests can read it directly: to pick the moment to act, and to check that
    // nothing opened while a box was up.
    std::atomic<int> m_nOpenings{0};

private:
    std::chrono::milliseconds m_delay;
};

// Counts the paint events of the widget it watches.
class CPaintCounter : public QObject {
public:
    // Returning false lets every event, paints included, reach the watched widget as usual; the
    // filter only counts them.
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint) ++m_nPaints;
        return false;
    }
    // The count includes only paints delivered while the filter is installed.
    int m_nPaints = 0;
};

// What a screen reader's "press" does to a button.
void PressThroughAccessibility(QWidget* pButton) {
    // A widget may have no accessible interface, or one without actions. Both are checked, so the
    // press then does nothing instead of failing.
    QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pButton);
    if (pAccessible != nullptr && pAccessible->actionInterface() != nullptr) {
        // The press only starts the click: the button goes down now and clicks later, which is why
        // TryEveryCommand waits for both buttons to come back up.
        pAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
}

// Every way a command can reach the dialog: keys, the mouse, the close box, an accessibility
// action, queued events. Gives whether all of them had arrived when it returned.
bool TryEveryCommand(CTaggerDlg& dlg) {
    // Escape, a click on Выход and the close box come first. While a run is in progress, these are
    // what should bring up a question box rather than end the dialog.
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(ButtonOf(dlg, kIdCancel), Qt::LeftButton);
    dlg.close();
    // Return, F1 and a click on the OK button would each start a run or ask for help if the dialog
    // took them. A test passes only if none of them has an effect.
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_F1);
    // QTest sends the clicks and key presses synchronously, so each has been delivered before the
    // next line runs.
    QTest::mouseClick(ButtonOf(dlg, kIdOk), Qt::LeftButton);
    PressThroughAccessibility(ButtonOf(dlg, kIdOk));
    PressThroughAccessibility(ButtonOf(dlg, kIdCancel));
    // Posted rather than sent, this key press reaches the dialog only when the event queue is
    // processed. Qt takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(dlg.focusWidget(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    // Queued calls to accept and reject by name would end the dialog directly if it took them.
    // Like the posted key press, they arrive with the other posted events.
    QMetaObject::invokeMethod(&dlg, "accept", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&dlg, "reject", Qt::QueuedConnection);
    // Until all of it has arrived: an accessibility press holds its button down and clicks it
    // 100 ms later; what is queued is delivered with the posted events.
    const bool bClicked = QTest::qWaitFor(
        [&] { return !ButtonOf(dlg, kIdOk)->isDown() && !ButtonOf(dlg, kIdCancel)->isDown(); },
        kSlowLimitMs);
    // Whatever is still queued is delivered before returning. That way the caller's checks that
    // follow, such as whether the dialog is still visible or the run stayed paused, already see
    // its effect.
    QCoreApplication::sendPostedEvents();
    // This is false when a button was still down after kSlowLimitMs. In that case the
    // accessibility clicks may not have arrived.
    return bClicked;
}

// Reads nSize bytes starting at nAt as a little-endian unsigned number, going from the last byte
// to the first and shifting by 8 each time. For example, bytes 01 00 with nSize 2 give 0 and then
// 0 << 8 | 1 = 1. The cast to quint8 keeps a byte above 0x7F from being sign-extended.
std::uint32_t Le(const QByteArray& bytes, int nAt, int nSize) {
    std::uint32_t nValue = 0;
    for (int i = nSize - 1; i >= 0; --i) nValue = nValue << 8 | static_cast<quint8>(bytes[nAt + i]);
    return nValue;
}

// What a copy of this program gave that ran one of the checks below: its output (standard
// output and error), and, when the check did not pass, why, for the test's failure message.
struct SChildRun {
    // This holds standard output and error together, because RunChild merges the two channels.
    QString strOutput;
    QString strFailure;  // empty when the check passed
};

// env is taken by value, so the inserted ZT_CHILD does not reach the caller's environment. The
// single argument is the name of a test function, and QTest runs only that function in the child.
SChildRun RunChild(const QString& strProgram, QProcessEnvironment env, const QString& strCheck) {
    // The child-only checks skip unless this variable is set. That keeps them from running, and
    // passing trivially, in the ordinary test run.
    env.insert("ZT_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    // Merged channels let one readAll collect both streams in the order they were written, which
    // the failure message shows as is.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(strProgram, {strCheck});
    SChildRun run;
    // When the child could not be started, the result holds no output, only the reason.
    if (!child.waitForStarted(kSlowLimitMs)) {
        run.strFailure = QStringLiteral("%1 could not be started for %2: %3")
                             .arg(strProgram, strCheck, child.errorString());
        return run;
    }
    const bool bFinished = child.waitForFinished(kSlowLimitMs);
    // A child that hangs is killed and then reaped. Its output so far can still be read, and it
    // does not outlive the test.
    if (!bFinished) {
        child.kill();
        child.waitForFinished();
    }
    // Everything the child wrote is read here, whether it finished or was killed, so that any
    // failure message carries it.
    run.strOutput = QString::fromUtf8(child.readAll());
    QString strHow;
    // The causes are checked from the most to the least severe: a timeout, then a signal, then a
    // nonzero status. Only a clean exit is checked for the PASS line.
    if (!bFinished) {
        strHow = QStringLiteral("did not end within %1 s and was killed").arg(kSlowLimitMs / 1000);
    } else if (child.exitStatus() == QProcess::CrashExit) {
        strHow = QStringLiteral("was ended by a signal");
    } else if (child.exitCode() != 0) {
        strHow = QStringLiteral("ended with status %1").arg(child.exitCode());
    } else if (!run.strOutput.contains("PASS   : CAppShellTest::" + strCheck + "()")) {
        strHow = QStringLiteral("ended with status 0 but did not pass");
    }
    // An empty strHow means the check passed, so strFailure stays empty. Callers rely on that
    // empty string in their QVERIFY2.
    if (!strHow.isEmpty()) {
        run.strFailure = QStringLiteral("the copy that ran %1 %2; its output:\n%3")
                             .arg(strCheck, strHow, run.strOutput);
    }
    return run;
}

}  // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
// Slots starting with "child" run only in a copy started through RunChild; the parent test reads
// their printed output or their pass line.
class CAppShellTest : public QObject {
    Q_OBJECT

private slots:
    void cancelEndsTheDialogAtOnce_data();
    void cancelEndsTheDialogAtOnce();
    void initInstanceRunsTheDialogAndGivesFalse();
    void okCommandTagsAndLeavesTheDialogOpen_data();
    void okCommandTagsAndLeavesTheDialogOpen();
    void fileExceptionGivesCriticalBoxAndDialogStaysUsable();
    void f1AsksTheHelpLauncher_data();
    void f1AsksTheHelpLauncher();
    void failingHelpLauncherGivesItsBox();
    void layoutFollowsTheTemplate();
    void embeddedIconAndPictureHaveTheirFormats();
    void captionIsTheExecutablesName_data();
    void captionIsTheExecutablesName();
    void childReportsTitleAndHelpPath();
    void childRefusesMaximiseAndFullScreen();
    void underWestonMaximiseLeavesTheDialogAlive();
    void underOpenboxTheFrameIsCentred();
    void hintIsReadableInEveryFontAndScale_data();
    void hintIsReadableInEveryFontAndScale();
    void childChecksTheLayout();
    void runKeepsTheDialogAliveAndTakesNoCommand();
    void boxesComeOneAtATimeInOrderAndBlockEveryCommand();
};

// Each row names one way of closing, which the test interprets. All of them must end the dialog
// with kIdCancel.
void CAppShellTest::cancelEndsTheDialogAtOnce_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("click on Выход") << "click";
    // The "tab-" rows first move focus with Tab from the OK button, which has focus at open, to
    // Выход, then press Return or Space on it.
    QTest::newRow("Enter on Выход") << "tab-enter";
    QTest::newRow("Space on Выход") << "tab-space";
    QTest::newRow("close box") << "close";
}

void CAppShellTest::cancelEndsTheDialogAtOnce() {
    QFETCH(QString, action);
    // A real track lies in the archive, so that the last check can show no run happened: the
    // file's bytes are unchanged.
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    archive.WriteFile(std::string(kAlbum) + "/" + kTrack, TrackBytes(300));
    CBoxWatcher watcher;
    CTaggerDlg dlg;
    QString strFocusAtOpen;
    QRect geometry;
    bool bModal = false;
    // Modality, geometry and focus are read inside the scenario. activeModalWidget names the
    // dialog only while DoModal's loop runs.
    const int nResult = RunModal(dlg, [&] {
        bModal = QApplication::activeModalWidget() == &dlg;
        geometry = dlg.geometry();
        // The focused widget's "text" property gives a button's label. The check below therefore
        // expects the OK button to have focus when the dialog opens.
        if (QWidget* pFocus = dlg.focusWidget())
            strFocusAtOpen = pFocus->property("text").toString();
        if (action == "esc") QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
        if (action == "click") QTest::mouseClick(ButtonOf(dlg, kIdCancel), Qt::LeftButton);
        if (action.startsWith("tab-")) {
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            QTest::keyClick(dlg.focusWidget(),
                            action == "tab-enter" ? Qt::Key_Return : Qt::Key_Space);
        }
        if (action == "close") dlg.close();
    });
    QVERIFY(bModal);
    QCOMPARE(strFocusAtOpen, QStringLiteral("Прописать таги"));
    // The client area's centre must equal the centre of the available screen area. On the
    // offscreen platform no frame surrounds the dialog.
    QCOMPARE(geometry.center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    // Every row, the close box included, must end the modal loop with kIdCancel.
    QCOMPARE(nResult, kIdCancel);
    QVERIFY(!dlg.isVisible());
    // Cancelling must end the dialog at once, without any box.
    QCOMPARE(watcher.m_boxes.size(), 0u);
    QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + kTrack), TrackBytes(300));
}

void CAppShellTest::initInstanceRunsTheDialogAndGivesFalse() {
    QWidget* pSeen = nullptr;
    QWidget* pMainWnd = nullptr;
    // InitInstance blocks in the dialog's modal loop, so a timer that fires inside that loop has
    // to find the dialog and close it.
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        auto* pDlg = qobject_cast<CTaggerDlg*>(QApplication::activeModalWidget());
        // The timer keeps polling every 10 ms until the modal widget is a CTaggerDlg.
        if (pDlg == nullptr) return;
        // The timer stops before Escape is sent, so the key goes to the dialog exactly once.
        timer.stop();
        pSeen = pDlg;
        // m_pMainWnd is recorded while the dialog runs: it must point at that dialog during the
        // run and be null afterwards.
        pMainWnd = g_theApp.m_pMainWnd;
        QTest::keyClick(pDlg->focusWidget(), Qt::Key_Escape);
    });
    timer.start(10);
    // InitInstance returns only after the dialog has ended, and gives false.
    QVERIFY(!g_theApp.InitInstance());
    QVERIFY(pSeen != nullptr);
    QCOMPARE(pMainWnd, pSeen);
    QCOMPARE(g_theApp.m_pMainWnd, nullptr);
    // No CTaggerDlg may remain among the top-level widgets once InitInstance has returned.
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<CTaggerDlg*>(pWidget) == nullptr);
    }
}

// A key of 0 means a mouse click on the OK button instead of a key press.
void CAppShellTest::okCommandTagsAndLeavesTheDialogOpen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // Keypad Enter is sent with KeypadModifier, as the keypad's key arrives.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("click") << 0 << 0;
}

void CAppShellTest::okCommandTagsAndLeavesTheDialogOpen() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    const std::string strFirst = std::string(kAlbum) + "/" + kTrack;
    // The second track is written only after the first run, so only a second run can have tagged
    // it.
    const std::string strSecond = std::string(kAlbum) + "/02 - Фонари.mp3";
    archive.WriteFile(strFirst, TrackBytes(300));
    CTaggerDlg dlg;
    // The boxes' owner is checked against this dialog below. The pointer is cleared once the modal
    // loop has ended, so that g_theApp does not keep the address of a local dialog.
    g_theApp.m_pMainWnd = &dlg;
    CBoxWatcher watcher;
    std::string strFirstAfterRun;
    bool bOpenAfterFirst = false;
    bool bOpenAfterSecond = false;
    RunModal(dlg, [&] {
        auto press = [&] {
            if (key == 0) {
                QTest::mouseClick(ButtonOf(dlg, kIdOk), Qt::LeftButton);
            } else {
                QTest::keyClick(dlg.focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
        };
        press();
        // Read right after the first press: the run, and the box that ends it, have finished
        // within that press.
        strFirstAfterRun = archive.ReadFile(strFirst);
        bOpenAfterFirst = dlg.isVisible();
        // A track added after the first run shows that the second press runs again.
        archive.WriteFile(strSecond, TrackBytes(200));
        press();
        bOpenAfterSecond = dlg.isVisible();
    });
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY(bOpenAfterFirst);
    QVERIFY(bOpenAfterSecond);
    QCOMPARE(strFirstAfterRun, TaggedTrack(TrackBytes(300), kTrack));
    // The second run left the first track exactly as the first run tagged it.
    QCOMPARE(archive.ReadFile(strFirst), strFirstAfterRun);
    QCOMPARE(archive.ReadFile(strSecond), TaggedTrack(TrackBytes(200), "02 - Фонари.mp3"));
    // One box per run, each with the same caption, text and warning icon.
    QCOMPARE(watcher.m_boxes.size(), 2u);
    for (const CSeenBox& box : watcher.m_boxes) {
        QCOMPARE(box.strCaption, Q(g_theApp.Title()));
        QCOMPARE(box.strText, Q(kTextTagsWritten));
        QCOMPARE(box.eIcon, QMessageBox::Warning);
        QCOMPARE(box.nButtons, 1);
        QCOMPARE(box.pOwner.data(), &dlg);
    }
}

// The names come from the archive and look like markup: the box shows them as they stand.
void CAppShellTest::fileExceptionGivesCriticalBoxAndDialogStaysUsable() {
    CTempArchive archive;
    const std::string strAlbum = "<b>Ночной город";
    const std::string strTrack = "01 - <img src=cover.png>.mp3";
    archive.MakeDir(strAlbum);
    const std::string strShort = strAlbum + "/" + strTrack;
    // The first run fails on this ten-byte file; the test expects exactly one box at that point, a
    // critical one.
    archive.WriteFile(strShort, TrackBytes(10));
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    CBoxWatcher watcher;
    std::size_t nBoxesAfterFailure = 0;
    bool bOpenAfterFailure = false;
    RunModal(dlg, [&] {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        nBoxesAfterFailure = watcher.m_boxes.size();
        bOpenAfterFailure = dlg.isVisible();
        // Still usable: the focus is where it was, and the next run works.
        archive.WriteFile(strShort, TrackBytes(300));
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    });
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY(bOpenAfterFailure);
    QCOMPARE(nBoxesAfterFailure, 1u);
    QCOMPARE(watcher.m_boxes.size(), 2u);
    const CSeenBox& failure = watcher.m_boxes[0];
    QCOMPARE(failure.eIcon, QMessageBox::Critical);
    QCOMPARE(failure.strIconName, QStringLiteral("Ошибка"));
    QCOMPARE(failure.strCaption, Q(g_theApp.Title()));
    QCOMPARE(failure.pOwner.data(), &dlg);
    QCOMPARE(failure.nButtons, 1);
    // The box's text must contain the track's path relative to the archive, markup characters and
    // all.
    QVERIFY2(failure.strText.contains(Q(strShort)), qPrintable(failure.strText));
    // Plain text makes "<b>" and "<img ...>" appear as written instead of being interpreted.
    for (const CSeenBox& box : watcher.m_boxes) QCOMPARE(box.eTextFormat, Qt::PlainText);
    QCOMPARE(watcher.m_boxes[1].strText, Q(kTextTagsWritten));
    QCOMPARE(watcher.m_boxes[1].strIconName, QStringLiteral("Внимание"));
    QCOMPARE(archive.ReadFile(strShort), TaggedTrack(TrackBytes(300), strTrack));
}

// Only F1 without modifiers asks for help; the other rows must leave the launcher unasked.
void CAppShellTest::f1AsksTheHelpLauncher_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("asked");
    QTest::newRow("F1") << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F1") << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+F1") << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+F1") << int(Qt::AltModifier) << false;
}

void CAppShellTest::f1AsksTheHelpLauncher() {
    QFETCH(int, modifiers);
    QFETCH(bool, asked);
    std::vector<std::pair<std::string, unsigned>> requests;
    // The launcher is replaced for this test and restored afterwards, so later tests see the
    // previous one. Returning true means the launch worked, so no box may appear.
    const HelpLauncher previous =
        SetHelpLauncher([&](const std::string& strFile, unsigned nContext) {
            requests.emplace_back(strFile, nContext);
            return true;
        });
    CTaggerDlg dlg;
    CBoxWatcher watcher;
    RunModal(dlg, [&] {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
    });
    SetHelpLauncher(previous);
    QCOMPARE(watcher.m_boxes.size(), 0u);
    QCOMPARE(requests.size(), asked ? 1u : 0u);
    if (asked) {
        const QString strExe = QCoreApplication::applicationFilePath();
        // The help file is the program's own path with ".HLP" appended.
        QCOMPARE(Q(requests[0].first), strExe + ".HLP");
        // This is the same number the template test pins as kMainDialogHelpContext.
        QCOMPARE(requests[0].second, 131174u);
    }
}

void CAppShellTest::failingHelpLauncherGivesItsBox() {
    // A launcher that returns false stands for a help program that could not be started.
    const HelpLauncher previous =
        SetHelpLauncher([](const std::string&, unsigned) { return false; });
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    CBoxWatcher watcher;
    bool bOpenAfter = false;
    QString strFocusAfter;
    RunModal(dlg, [&] {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_F1);
        bOpenAfter = dlg.isVisible();
        if (QWidget* pFocus = dlg.focusWidget())
            strFocusAfter = pFocus->property("text").toString();
    });
    g_theApp.m_pMainWnd = nullptr;
    SetHelpLauncher(previous);
    QVERIFY(bOpenAfter);
    // After the box, focus is back on the OK button.
    QCOMPARE(strFocusAfter, QStringLiteral("Прописать таги"));
    QCOMPARE(watcher.m_boxes.size(), 1u);
    QCOMPARE(watcher.m_boxes[0].strText, QStringLiteral("Failed to launch help."));
    QCOMPARE(watcher.m_boxes[0].eIcon, QMessageBox::Warning);
    QCOMPARE(watcher.m_boxes[0].pOwner.data(), &dlg);
}

void CAppShellTest::layoutFollowsTheTemplate() {
    const CDialogTemplate& dlgTemplate = MainDialogTemplate();
    CTaggerDlg dlg;
    // Without a font that has Cyrillic glyphs every text would show as boxes.
    const QFontMetrics metrics(dlg.font());
    // Every character the dialog's texts use must be in the font.
    for (QChar c : QStringLiteral("ПрописатьтагиВыходСкопируйте")) QVERIFY(metrics.inFont(c));
    QCOMPARE(dlg.font().pointSize(), dlgTemplate.nFontPoints);

    // The base units come from the advance of the 52 Latin letters and the line height. As in the
    // core test, 311 pixels and a height of 13 give 6 x 13.
    const CBaseUnits units =
        DialogBaseUnits(metrics.horizontalAdvance(
                            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                        metrics.height());
    const CDialogRect size = DialogUnitsToPixels(dlgTemplate.rect, units);
    // The hint may grow downwards by what the system's font needs, and the dialog with it.
    auto* pHint = qobject_cast<QLabel*>(
        dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).at(qsizetype(3)));
    QVERIFY(pHint != nullptr);
    // The growth is the hint's actual height less its template height in pixels. It may be zero,
    // and at most two lines of the font.
    const int nGrowth =
        pHint->height() - DialogUnitsToPixels(dlgTemplate.controls[3].rect, units).cy;
    QVERIFY(nGrowth >= 0 && nGrowth <= metrics.lineSpacing() * 2);
    // Equal minimum and maximum sizes leave the dialog no room to be resized.
    QCOMPARE(dlg.minimumSize(), QSize(size.cx, size.cy + nGrowth));
    QCOMPARE(dlg.maximumSize(), QSize(size.cx, size.cy + nGrowth));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("ID3 Editor 4 Zelivar Trombuxiya"));
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // The children come in template order, which is the tab order.
    const QList<QWidget*> children = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The direct children must be exactly the template's controls, one widget each, in the same
    // order.
    QCOMPARE(children.size(), qsizetype(dlgTemplate.controls.size()));
    for (std::size_t i = 0; i < dlgTemplate.controls.size(); ++i) {
        const CControlTemplate& control = dlgTemplate.controls[i];
        QWidget* pWidget = children[qsizetype(i)];
        const CDialogRect rect = DialogUnitsToPixels(control.rect, units);
        QCOMPARE(pWidget->pos(), QPoint(rect.x, rect.y));
        const bool bButton = control.eKind == EControlKind::defPushButton ||
                             control.eKind == EControlKind::pushButton;
        // Only the buttons take focus, so Tab moves between those two alone.
        QCOMPARE(pWidget->focusPolicy() != Qt::NoFocus, bButton);
        if (bButton) {
            auto* pButton = qobject_cast<QPushButton*>(pWidget);
            QVERIFY(pButton != nullptr);
            QCOMPARE(pButton->text(), Q(control.strText));
            QCOMPARE(pButton->isDefault(), control.eKind == EControlKind::defPushButton);
            QCOMPARE(pWidget->size(), QSize(rect.cx, rect.cy));
        } else if (control.eKind == EControlKind::bitmapStatic) {
            // The picture's size is the bitmap's own 183 x 74, not something worked out from
            // dialog units.
            QCOMPARE(pWidget->size(), QSize(183, 74));
            QCOMPARE(pWidget->accessibleName(), QStringLiteral("Тромбон над ночным городом"));
        } else {
            auto* pLabel = qobject_cast<QLabel*>(pWidget);
            QVERIFY(pLabel != nullptr && pLabel->wordWrap());
            QCOMPARE(pLabel->text(), Q(control.strText));
            QCOMPARE(pLabel->textFormat(), Qt::PlainText);
            // The hint alone grows, and by exactly the growth added to the dialog's height.
            QCOMPARE(pWidget->size(), QSize(rect.cx, rect.cy + nGrowth));
        }
    }
    // In the focus chain, the OK button leads to Выход, the template's second control.
    QCOMPARE(children[0]->nextInFocusChain(), children[1]);
}

void CAppShellTest::embeddedIconAndPictureHaveTheirFormats() {
    // The QFile is built before LoadAppIcon but opened after it: the path exists only once the
    // resources are registered.
    QFile icon(ResourcePath("icon", IDR_MAINFRAME));
    LoadAppIcon(IDR_MAINFRAME);  // registers the resources
    QVERIFY(icon.open(QIODevice::ReadOnly));
    const QByteArray ico = icon.readAll();
    // In the icon file header, the word at offset 2 is the type (1 for an icon) and the word at
    // offset 4 is the number of images.
    QCOMPARE(Le(ico, 2, 2), 1u);  // an icon file
    QCOMPARE(Le(ico, 4, 2), 3u);
    const int expected[3][2] = {{32, 4}, {16, 4}, {16, 8}};
    for (int i = 0; i < 3; ++i) {
        // Directory entries are 16 bytes each and follow the 6-byte header; each holds its image's
        // offset at byte 12. For example, the second entry (i = 1) starts at 22 and holds that
        // offset at 34.
        const int nEntry = 6 + 16 * i;
        const int nImage = int(Le(ico, nEntry + 12, 4));
        QCOMPARE(int(Le(ico, nImage + 4, 4)), expected[i][0]);      // width
        QCOMPARE(int(Le(ico, nImage + 8, 4)), 2 * expected[i][0]);  // height with the mask
        QCOMPARE(int(Le(ico, nImage + 14, 2)), expected[i][1]);     // bits per pixel
        QCOMPARE(int(Le(ico, nImage + 16, 4)), 0);                  // uncompressed
    }
    // The loaded icon must offer both sizes that the file's entries declare.
    const QList<QSize> sizes = LoadAppIcon(IDR_MAINFRAME).availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));

    QFile bitmap(ResourcePath("bitmap", IDB_LOGO));
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    const QByteArray bmp = bitmap.readAll();
    // The bitmap's file header is 14 bytes. The info header follows it, with the width at 18, the
    // height at 22, the bits per pixel at 28, the compression at 30 and the number of colours used
    // at 46. 256 colours fill an 8-bit palette.
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(Le(bmp, 18, 4), 183u);
    QCOMPARE(Le(bmp, 22, 4), 74u);
    QCOMPARE(Le(bmp, 28, 2), 8u);
    QCOMPARE(Le(bmp, 30, 4), 0u);
    QCOMPARE(Le(bmp, 46, 4), 256u);
    const QImage image = LoadBitmap(IDB_LOGO).toImage();
    QCOMPARE(image.size(), QSize(183, 74));

    CTaggerDlg dlg;
    // The icon shown while dragging the minimised window is the program's own icon, with the same
    // sizes.
    QCOMPARE(dlg.OnQueryDragIcon().availableSizes(), sizes);
}

// copy is where the program's copy lies inside the temporary folder and link is an optional
// symbolic link used to start it. title and help are the expected caption and help file, with help
// relative to that folder.
void CAppShellTest::captionIsTheExecutablesName_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("link");  // started through this link, if any
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("help");
    QTest::newRow("x") << "x"
                       << ""
                       << "x"
                       << "x.HLP";
    QTest::newRow("x.exe") << "x.exe"
                           << ""
                           << "x"
                           << "x.HLP";
    QTest::newRow("dotted folder") << ".local/bin/zelivar-tagger"
                                   << ""
                                   << "zelivar-tagger"
                                   << ".local/bin/zelivar-tagger.HLP";
    QTest::newRow("colon") << "tag:beta"
                           << ""
                           << "tag:beta"
                           << "tag:beta.HLP";
    // Started through the link, the caption takes the link's name. The help file still lies beside
    // the real copy, because main hands InitApplication both the resolved path and argv[0].
    QTest::newRow("through a link") << "opt/zelivar-tagger"
                                    << "bin/zt"
                                    << "zt"
                                    << "opt/zelivar-tagger.HLP";
}

// A copy of this very program under another name, asked what caption its boxes carry.
void CAppShellTest::captionIsTheExecutablesName() {
    QFETCH(QString, copy);
    QFETCH(QString, link);
    QFETCH(QString, title);
    QFETCH(QString, help);
    QTemporaryDir dir;
    const QString strCopy = dir.filePath(copy);
    QVERIFY(QDir().mkpath(QFileInfo(strCopy).path()));
    // The copy is the running test program itself, so it holds childReportsTitleAndHelpPath.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), strCopy));
    QString strStart = strCopy;
    if (!link.isEmpty()) {
        strStart = dir.filePath(link);
        QVERIFY(QDir().mkpath(QFileInfo(strStart).path()));
        // On Unix, QFile::link makes a symbolic link; it fails if strStart already exists.
        QVERIFY(QFile::link(strCopy, strStart));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const SChildRun run = RunChild(strStart, env, "childReportsTitleAndHelpPath");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
    // The child prints one "caption=" line and one "help=" line. The trailing newline keeps a
    // longer caption from matching as well.
    QVERIFY2(run.strOutput.contains("caption=" + title + "\n"), qPrintable(run.strOutput));
    QVERIFY2(run.strOutput.contains("help=" + dir.filePath(help) + "\n"),
             qPrintable(run.strOutput));
}

void CAppShellTest::childReportsTitleAndHelpPath() {
    if (qEnvironmentVariableIsEmpty("ZT_CHILD")) QSKIP("run only in a copy of the program");
    CBoxWatcher watcher;
    // One message box is shown and caught by the watcher, only to learn the caption every box
    // carries.
    ShowMessage("probe");
    QCOMPARE(watcher.m_boxes.size(), 1u);
    // Both values are printed on lines of their own and flushed at once, so the parent finds them
    // in the merged output even if the child ends abruptly.
    std::printf("caption=%s\nhelp=%s\n", watcher.m_boxes[0].strCaption.toUtf8().constData(),
                g_theApp.HelpFilePath().c_str());
    std::fflush(stdout);
}

// A run slowed by the file layer: meanwhile the dialog draws itself, its loop turns, the cursor
// says it is busy, and no command of any kind is taken.
void CAppShellTest::runKeepsTheDialogAliveAndTakesNoCommand() {
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    std::vector<std::string> tracks;
    // The names run from "01 - ..." to "08 - ...", and each track is written with 300 bytes.
    for (int i = 1; i <= 8; ++i) {
        tracks.push_back(QStringLiteral("0%1 - Песня %1.mp3").arg(i).toStdString());
        archive.WriteFile(std::string(kAlbum) + "/" + tracks.back(), TrackBytes(300));
    }
    CSlowFileSystem slow(std::chrono::milliseconds(120));  // 8 openings: about a second
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    CBoxWatcher watcher;
    QImage idle;
    QImage midRun;
    int nTicks = 0;
    int nOpeningsWhenActed = -1;
    bool bWaitCursor = false;
    int nPaintsMidRun = 0;
    bool bAllArrived = false;
    QTimer during;
    // The timer's ticks are delivered only while some event loop turns. Ticks counted during the
    // run therefore show that the run keeps the dialog's loop going.
    connect(&during, &QTimer::timeout, [&] {
        // Only while the run itself works, not while its box is open.
        if (!dlg.CommandInProgress() || QApplication::activeModalWidget() != &dlg) return;
        ++nTicks;
        // The test acts once only, and only after two openings, so the run is under way but not
        // finished; a value of -1 means it has not acted yet.
        if (nOpeningsWhenActed >= 0 || slow.m_nOpenings < 2) return;
        // What the window system holds of the window, repainted after the update asked for here
        // only if the dialog's loop turns during the run.
        CPaintCounter paints;
        dlg.installEventFilter(&paints);
        dlg.update();
        // The update only produces a paint if the loop turns. The filter is removed again before
        // the grab, so later paints are not counted.
        const bool bPainted = QTest::qWaitFor([&] { return paints.m_nPaints > 0; }, kSlowLimitMs);
        dlg.removeEventFilter(&paints);
        nPaintsMidRun = bPainted ? paints.m_nPaints : 0;
        midRun = dlg.screen()->grabWindow(dlg.winId()).toImage();
        midRun.save(QCoreApplication::applicationDirPath() + "/run-in-progress.png");
        bWaitCursor = dlg.cursor().shape() == Qt::WaitCursor;
        // The openings at this moment are recorded; the checks below require a value strictly
        // between 0 and 8.
        nOpeningsWhenActed = slow.m_nOpenings;
        bAllArrived = TryEveryCommand(dlg);
    });
    // Ticks every 20 ms, with about 120 ms per opening, leave several ticks for each opening.
    during.start(20);
    bool bOpenAfter = false;
    RunModal(dlg, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The idle picture is taken after a short settle and compared with the one from the middle
        // of the run.
        QTest::qWait(50);
        idle = dlg.screen()->grabWindow(dlg.winId()).toImage();
        // Return starts the run. The key press returns only once the run and its final box are
        // over.
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        bOpenAfter = dlg.isVisible();
    });
    during.stop();
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY2(nOpeningsWhenActed > 0 && nOpeningsWhenActed < 8,
             qPrintable(QString::number(nOpeningsWhenActed)));
    // More than five ticks during the run show that the loop turned throughout, not only once.
    QVERIFY2(nTicks > 5, qPrintable(QString::number(nTicks)));
    QVERIFY(bWaitCursor);
    QVERIFY(nPaintsMidRun > 0);
    QVERIFY(bAllArrived);
    // The wait cursor is gone once the run has ended.
    QCOMPARE(dlg.cursor().shape(), Qt::ArrowCursor);
    // The run's figures stand where the hint stood (run_progress_test looks closer).
    QVERIFY(midRun != idle);
    QVERIFY(bOpenAfter);
    // Only the ways to end the program were heard: each asked whether to stop, and the watcher
    // went on; the run then ended as usual.
    QVERIFY(watcher.m_boxes.size() >= 2);
    QCOMPARE(watcher.m_boxes.back().strText, Q(kTextTagsWritten));
    for (std::size_t i = 0; i + 1 < watcher.m_boxes.size(); ++i) {
        QCOMPARE(watcher.m_boxes[i].strText, Q(kTextStopQuestion));
    }
    // All eight openings took place: none of the commands stopped or cut short the run.
    QCOMPARE(slow.m_nOpenings.load(), 8);
    for (const std::string& strTrack : tracks) {
        QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + strTrack),
                 TaggedTrack(TrackBytes(300), strTrack));
    }
}

// The run's boxes: one at a time, in order, the run waiting while each is open, and no command
// taken meanwhile.
void CAppShellTest::boxesComeOneAtATimeInOrderAndBlockEveryCommand() {
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    // Folders named like tracks cannot be opened: one box each.
    archive.MakeDir(std::string(kAlbum) + "/01 - Тень.mp3");
    archive.MakeDir(std::string(kAlbum) + "/02 - Свет.mp3");
    archive.WriteFile(std::string(kAlbum) + "/" + kTrack, TrackBytes(300));
    // With only a millisecond per opening, the run moves quickly between the boxes.
    CSlowFileSystem slow(std::chrono::milliseconds(1));
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    QStringList texts;
    QStringList problems;
    QTimer boxes;
    // The timer polls for a visible box and handles one box per firing.
    connect(&boxes, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (pBox == nullptr || !pBox->isVisible()) return;
        // The timer is stopped before TryEveryCommand, which turns the event loop while it waits.
        // Otherwise this handler could run again inside itself for the same box.
        boxes.stop();
        // The count is taken before the commands; if it changes afterwards, the run moved on while
        // the box was open.
        const int nOpenings = slow.m_nOpenings;
        if (!TryEveryCommand(dlg)) problems << "the commands had not all arrived in time";
        int nVisible = 0;
        // Exactly one visible message box must exist at the moment the commands are tried.
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(pWidget) != nullptr && pWidget->isVisible()) ++nVisible;
        if (nVisible != 1) problems << QStringLiteral("%1 boxes at once").arg(nVisible);
        if (slow.m_nOpenings != nOpenings) problems << "the run went on behind a box";
        if (!dlg.isVisible()) problems << "the dialog went away";
        texts << pBox->text();
        // Dismissing the box lets the run go on. The timer restarts to catch the next box.
        pBox->button(QMessageBox::Ok)->click();
        boxes.start(10);
    });
    boxes.start(10);
    RunModal(dlg, [&] { QTest::keyClick(dlg.focusWidget(), Qt::Key_Return); });
    boxes.stop();
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    // The two folders named like tracks each give a not-found box, in order, before the final box.
    // The real track is still tagged.
    QCOMPARE(texts, QStringList({Q(kTextFileNotFound), Q(kTextFileNotFound), Q(kTextTagsWritten)}));
    QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + kTrack),
             TaggedTrack(TrackBytes(300), kTrack));
}

// Asked, as the title bar's buttons ask, to go maximised and then full screen, the dialog stays
// as it was. Run under a real compositor by the Wayland test.
void CAppShellTest::childRefusesMaximiseAndFullScreen() {
    // This check is started by the Weston and Openbox tests with a real desktop behind it.
    if (qEnvironmentVariableIsEmpty("ZT_CHILD")) QSKIP("run only in a copy of the program");
    CTaggerDlg dlg;
    QSize before;
    QString strStates;
    QRect frame;
    RunModal(dlg, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // A window manager frames the window a moment after it is shown.
        if (QGuiApplication::platformName() == "xcb") {
            QTRY_VERIFY_WITH_TIMEOUT(dlg.frameGeometry() != dlg.geometry(), kSlowLimitMs);
            // Then the dialog centres the frame, and the window manager moves it.
            const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
            // A frame that is not centred in time gives only a warning here. The final check after
            // the loop still fails the test.
            if (!QTest::qWaitFor(
                    [&] { return (dlg.frameGeometry().center() - centre).manhattanLength() <= 2; },
                    kSlowLimitMs)) {
                qWarning("the frame was not centred within %d s", kSlowLimitMs / 1000);
            }
        }
        // Half a second lets the window system finish the moves of the window it has just mapped.
        QTest::qWait(500);
        before = dlg.size();
        frame = dlg.frameGeometry();
        // With ZT_SHOT set, the screen around the frame, 20 pixels on each side, is saved for
        // inspection.
        if (!qEnvironmentVariableIsEmpty("ZT_SHOT")) {
            const QRect around = frame.adjusted(-20, -20, 20, 20);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                .save(qEnvironmentVariable("ZT_SHOT"));
        }
        for (Qt::WindowState eState : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
            // A state is asked of the window itself, as the title bar's buttons would ask, rather
            // than through a call on the dialog.
            dlg.windowHandle()->setWindowStates(eState);
            // A second for the desktop to act on it, then as long as a slow one needs to settle
            // back.
            QTest::qWait(1000);
            if (!QTest::qWaitFor(
                    [&] { return dlg.windowState() == Qt::WindowNoState && dlg.size() == before; },
                    kSlowLimitMs)) {
                qWarning("asked for state %d, the dialog did not come back within %d s",
                         int(eState), kSlowLimitMs / 1000);
            }
            // Each state is recorded as "state:widthxheight", where state 0 is no state. The
            // expected string therefore has two identical entries at the original size.
            strStates += QStringLiteral("%1:%2x%3 ")
                             .arg(int(dlg.windowState()))
                             .arg(dlg.width())
                             .arg(dlg.height());
        }
    });
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    std::printf("platform=%s states=%s frame=%d,%d %dx%d centre=%d,%d\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(strStates), frame.x(),
                frame.y(), frame.width(), frame.height(), centre.x(), centre.y());
    std::fflush(stdout);
    QCOMPARE(strStates,
             QStringLiteral("0:%1x%2 0:%1x%2 ").arg(before.width()).arg(before.height()));
    if (QGuiApplication::platformName() == "xcb") {
        // The frame's centre must lie within 2 pixels of the screen's centre; rounding on either
        // side can shift it a little.
        QVERIFY((frame.center() - centre).manhattanLength() <= 2);
    }
}

// Weston, like GNOME's compositor, lets the toolkit draw the title bar, maximise button and all,
// and ends a client whose surface does not match the maximised size it configured.
void CAppShellTest::underWestonMaximiseLeavesTheDialogAlive() {
    const QString strWeston = QStandardPaths::findExecutable("weston");
    if (strWeston.isEmpty()) QSKIP("weston is missing (scripts/install-deps installs it)");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       "/platforms/libqwayland-generic.so")) {
        QSKIP("Qt's Wayland platform is missing (scripts/install-deps installs qt6-wayland)");
    }
    QTemporaryDir runtime;
    // The Wayland socket is made inside XDG_RUNTIME_DIR, and clients expect that folder to be
    // accessible to its owner alone.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // Without DISPLAY the child cannot fall back to an X server, so it really runs under Weston.
    env.remove("DISPLAY");
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    // The headless backend needs no screen. The socket is named for this test only, and an idle
    // time of 0 keeps Weston from going idle during a slow run.
    weston.start(strWeston, {"--backend=headless-backend.so", "--socket=zt-wayland", "--width=1024",
                             "--height=768", "--idle-time=0"});
    // The scope guard ends Weston on every way out, a failed QVERIFY's return included.
    const auto end = qScopeGuard([&] {
        weston.terminate();
        weston.waitForFinished(kSlowLimitMs);
    });
    // Weston has started once its socket appears in the runtime folder.
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(runtime.filePath("zt-wayland")); },
                             kSlowLimitMs),
             qPrintable("weston did not start: " + weston.readAll()));

    env.insert("WAYLAND_DISPLAY", "zt-wayland");
    env.insert("QT_QPA_PLATFORM", "wayland");
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childRefusesMaximiseAndFullScreen");
    QVERIFY2(run.strFailure.isEmpty(),
             qPrintable(run.strFailure + "\nweston's output:\n" + weston.readAll()));
    // The check rules out a child that ended up on another platform and passed there.
    QVERIFY2(run.strOutput.contains("platform=wayland"), qPrintable(run.strOutput));
}

// A window manager that frames windows: the frame, not the client area, is centred, and a
// request to maximise or to go full screen leaves the dialog as it was.
void CAppShellTest::underOpenboxTheFrameIsCentred() {
    for (const char* szTool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(szTool).isEmpty()) {
            QSKIP(qPrintable(
                QStringLiteral("%1 is missing (scripts/install-deps installs it)").arg(szTool)));
        }
    }
    QTemporaryDir dir;
    QProcess xvfb;
    // Xvfb writes the number of the display it picked to descriptor 1, which goes to this file.
    // This avoids clashing with a display already in use.
    xvfb.setStandardOutputFile(dir.filePath("display"));
    // A display of its own, whatever the caller's. No reset when a passing client closes: a
    // client connecting meanwhile would be dropped.
    xvfb.start("Xvfb",
               {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    QProcess openbox;
    const auto end = qScopeGuard([&] {
        for (QProcess* pProcess : {&openbox, &xvfb}) {
            pProcess->terminate();
            pProcess->waitForFinished(kSlowLimitMs);
        }
    });
    QFile display(dir.filePath("display"));
    // A number written to the file means the server is ready.
    QVERIFY2(QTest::qWaitFor([&] { return display.size() > 0; }, kSlowLimitMs),
             "Xvfb did not start");
    QVERIFY(display.open(QIODevice::ReadOnly));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.readAll().trimmed()));
    // Without WAYLAND_DISPLAY, nothing in the child can reach a Wayland compositor instead of this
    // X server.
    env.remove("WAYLAND_DISPLAY");
    openbox.setProcessEnvironment(env);
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    // The session manager is disabled because none runs on this display.
    openbox.start("openbox", {"--sm-disable"});
    // The window manager is there once it names the current desktop.
    const auto managing = [&] {
        QProcess ask;
        ask.setProcessEnvironment(env);
        ask.start("xdotool", {"get_desktop"});
        return ask.waitForFinished(kSlowLimitMs) && ask.exitStatus() == QProcess::NormalExit &&
               ask.exitCode() == 0;
    };
    QVERIFY2(QTest::qWaitFor(managing, kSlowLimitMs),
             qPrintable("openbox did not start: " + openbox.readAll()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The child saves a picture of the framed dialog beside the test program.
    env.insert("ZT_SHOT", QCoreApplication::applicationDirPath() + "/desktop-openbox.png");
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childRefusesMaximiseAndFullScreen");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
    QVERIFY2(run.strOutput.contains("platform=xcb"), qPrintable(run.strOutput));
}

void CAppShellTest::hintIsReadableInEveryFontAndScale_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("scale");  // Qt's scale factor, or "off" at a font DPI
    QTest::addColumn<int>("dpi");
    // Four families, each at three scale factors and at six font DPIs without scaling, give 36
    // rows.
    for (const char* szFamily : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell"}) {
        for (const char* szScale : {"1", "1.5", "2"})
            QTest::addRow("%s, scale %s", szFamily, szScale) << szFamily << szScale << 96;
        for (int nDpi : {96, 108, 120, 144, 168, 192})
            QTest::addRow("%s, no scaling, %d DPI", szFamily, nDpi) << szFamily << "off" << nDpi;
    }
}

// The real dialog in a process whose system sans font is the given family, as a desktop that
// ships it makes it; a picture of each for the eye lands next to the test.
void CAppShellTest::hintIsReadableInEveryFontAndScale() {
    QFETCH(QString, family);
    QFETCH(QString, scale);
    QFETCH(int, dpi);
    if (QStandardPaths::findExecutable("fc-match").isEmpty())
        QSKIP("fontconfig's fc-match is missing");
    QProcess match;
    // fc-match prints the family it would pick for the name, possibly a list separated by commas.
    // The family counts as installed only if it appears in that list.
    match.start("fc-match", {"-f", "%{family}", family});
    QVERIFY(match.waitForFinished(kSlowLimitMs));
    if (!QString::fromUtf8(match.readAllStandardOutput()).split(',').contains(family)) {
        QSKIP(qPrintable(family + " is not installed (scripts/install-deps installs it)"));
    }
    QTemporaryDir dir;
    QFile config(dir.filePath("fonts.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The family first, then whatever the system's own configuration puts after it.
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                "\"fonts.dtd\">\n<fontconfig>\n"
                                "<alias binding=\"strong\"><family>sans-serif</family>"
                                "<prefer><family>%1</family></prefer></alias>\n"
                                "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                "</fontconfig>\n")
                     .arg(family)
                     .toUtf8());
    config.close();
    // The picture's name comes from the lowercased family with its spaces turned into dashes, then
    // the scale or the DPI, for example "hint-noto-sans-120dpi.png" or
    // "hint-dejavu-sans-x1.5.png".
    QString strShot = QStringLiteral("hint-%1-%2.png")
                          .arg(family.toLower().replace(' ', '-'),
                               scale == "off" ? QStringLiteral("%1dpi").arg(dpi) : "x" + scale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FONTCONFIG_FILE", config.fileName());
    env.insert("ZT_SHOT", QCoreApplication::applicationDirPath() + "/" + strShot);
    env.insert("ZT_FAMILY", family);
    if (scale == "off") {
        // Scaling is turned off, so the font DPI alone sets the text's size.
        env.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
        env.insert("QT_FONT_DPI", QString::number(dpi));
    } else {
        env.insert("QT_SCALE_FACTOR", scale);
    }
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childChecksTheLayout");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
}

// The hint's whole text within its rectangle, nothing overlapping, all inside the dialog.
void CAppShellTest::childChecksTheLayout() {
    if (qEnvironmentVariableIsEmpty("ZT_CHILD")) QSKIP("run only in a copy of the program");
    CTaggerDlg dlg;
    QLabel* pHint = nullptr;
    QLabel* pPicture = nullptr;
    // The hint is the label that wraps its words; the other label is the picture.
    for (QLabel* pLabel : dlg.findChildren<QLabel*>())
        (pLabel->wordWrap() ? pHint : pPicture) = pLabel;
    QVERIFY(pHint != nullptr && pPicture != nullptr);
    const QString strFamily = QFontInfo(pHint->font()).family();
    // The font actually used must be the requested family, or the row would test a fallback font.
    QCOMPARE(strFamily, qEnvironmentVariable("ZT_FAMILY"));
    const QRect area = pHint->contentsRect();
    // This gives the rectangle the hint's full text needs when wrapped to the width of its
    // contents area.
    const QRect needed =
        QFontMetrics(pHint->font())
            .boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pHint->text());
    // The size printed is in pixels when the font was set in pixels, and in points otherwise.
    std::printf("%s %gpt: dialog %dx%d, hint %dx%d needs %dx%d\n", qPrintable(strFamily),
                pHint->font().pixelSize() > 0 ? double(pHint->font().pixelSize())
                                              : QFontInfo(pHint->font()).pointSizeF(),
                dlg.width(), dlg.height(), area.width(), area.height(), needed.width(),
                needed.height());
    std::fflush(stdout);
    QVERIFY(dlg.grab().save(qEnvironmentVariable("ZT_SHOT")));
    QVERIFY(area.contains(needed));
    // The label's own height for its width must also fit, so no line is cut off.
    QVERIFY(pHint->heightForWidth(pHint->width()) <= pHint->height());
    const QList<QWidget*> controls = {ButtonOf(dlg, kIdOk), ButtonOf(dlg, kIdCancel), pPicture,
                                      pHint};
    for (QWidget* pControl : controls) {
        QVERIFY(dlg.rect().contains(pControl->geometry()));
        for (QWidget* pOther : controls) {
            // Any two of the four controls overlapping fails the check; every control must also
            // lie inside the dialog.
            if (pOther != pControl && pOther->geometry().intersects(pControl->geometry())) {
                QFAIL(qPrintable(pControl->objectName() + " overlaps " + pOther->objectName()));
            }
        }
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // InitApplication receives the resolved path of the running program in the local file
    // encoding, and argv[0] as the program was started. The caption tests depend on both.
    g_theApp.InitApplication(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(), argv[0]);
    CAppShellTest test;
    // qExec receives argc and argv, so a copy started with a function's name runs only that
    // function.
    const int nResult = QTest::qExec(&test, argc, argv);
    // A copy under a compositor ends as the program does.
    SettleWindowSystem();
    return nResult;
}

#include "app_shell_test.moc"
