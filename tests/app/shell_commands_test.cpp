// The real main dialog on the offscreen platform, over real temporary archives: its commands
// (Esc, «Выход», the close box, Enter, F1) and the boxes they give.
#include <QApplication>
#include <QtTest>
#include <string>
#include <utility>
#include <vector>

#include "../../app/dialog_template.h"
#include "../../app/qt/help_launcher.h"
#include "../../platform/message.h"
#include "../support/archive.h"
#include "box_watcher.h"
#include "shell_test_support.h"

class CShellCommandsTest : public QObject {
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
};

void CShellCommandsTest::cancelEndsTheDialogAtOnce_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("click on Выход") << "click";
    QTest::newRow("Enter on Выход") << "tab-enter";
    QTest::newRow("Space on Выход") << "tab-space";
    QTest::newRow("close box") << "close";
}

// Builds a temporary archive with one track, runs the dialog modally and ends it by the row's
// action. It then checks four things: the dialog was the active modal widget, its geometry was
// centred on the available screen area, the focus at open was on the «Прописать таги» button, and
// the dialog returned kIdCancel hidden, showing no box and leaving the track's bytes as written.
void CShellCommandsTest::cancelEndsTheDialogAtOnce() {
    QFETCH(QString, action);
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    archive.WriteFile(std::string(kAlbum) + "/" + kTrack, TrackBytes(300));
    // The watcher exists before the dialog runs, so a box shown at any point of the run would land
    // in m_boxes; the later zero count is what shows that cancelling asks nothing.
    CBoxWatcher watcher;
    CTaggerDlg dlg;
    QString strFocusAtOpen;
    QRect geometry;
    bool bModal = false;
    // Values are copied out of the lambda and checked after RunModal returns. A failing QCOMPARE
    // only returns from the function it is in, so inside the lambda it would not end the test.
    const int nResult = RunModal(dlg, [&] {
        bModal = QApplication::activeModalWidget() == &dlg;
        geometry = dlg.geometry();
        // With no focus widget the string stays empty and the later comparison fails instead of
        // dereferencing null.
        if (QWidget* pFocus = dlg.focusWidget())
            strFocusAtOpen = pFocus->property("text").toString();
        if (action == "esc") QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
        if (action == "click") QTest::mouseClick(ButtonOf(dlg, kIdCancel), Qt::LeftButton);
        // Tab moves the focus from the button that has it at open to the next in the chain,
        // «Выход». Return or Space then presses that button.
        if (action.startsWith("tab-")) {
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
            QTest::keyClick(dlg.focusWidget(),
                            action == "tab-enter" ? Qt::Key_Return : Qt::Key_Space);
        }
        // close() goes through the close event, as the window's close box does.
        if (action == "close") dlg.close();
    });
    QVERIFY(bModal);
    QCOMPARE(strFocusAtOpen, QStringLiteral("Прописать таги"));
    QCOMPARE(geometry.center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    QCOMPARE(nResult, kIdCancel);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(watcher.m_boxes.size(), 0u);
    // Identical bytes after the run show that cancelling wrote nothing to the archive.
    QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + kTrack), TrackBytes(300));
}

// InitInstance does not return while its dialog is up, so a timer started beforehand watches for
// it. Each tick returns early until a CTaggerDlg is the active modal widget. That tick stops the
// timer, so no later tick presses again, records the dialog and g_theApp.m_pMainWnd, then presses
// Esc.
void CShellCommandsTest::initInstanceRunsTheDialogAndGivesFalse() {
    QWidget* pSeen = nullptr;
    QWidget* pMainWnd = nullptr;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        auto* pDlg = qobject_cast<CTaggerDlg*>(QApplication::activeModalWidget());
        if (pDlg == nullptr) return;
        timer.stop();
        pSeen = pDlg;
        pMainWnd = g_theApp.m_pMainWnd;
        QTest::keyClick(pDlg->focusWidget(), Qt::Key_Escape);
    });
    timer.start(10);
    // The false result, a main window that pointed at the dialog only while it ran, and no
    // CTaggerDlg left among the top-level widgets are checked together.
    QVERIFY(!g_theApp.InitInstance());
    QVERIFY(pSeen != nullptr);
    QCOMPARE(pMainWnd, pSeen);
    QCOMPARE(g_theApp.m_pMainWnd, nullptr);
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<CTaggerDlg*>(pWidget) == nullptr);
    }
}

void CShellCommandsTest::okCommandTagsAndLeavesTheDialogOpen_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Each row gives the key and modifiers as ints, because the columns are int. Qt marks the
    // keypad's Enter with KeypadModifier. The "click" row uses key 0 to mean a mouse click on the
    // OK button instead of a key.
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    QTest::newRow("click") << 0 << 0;
}

void CShellCommandsTest::okCommandTagsAndLeavesTheDialogOpen() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    const std::string strFirst = std::string(kAlbum) + "/" + kTrack;
    const std::string strSecond = std::string(kAlbum) + "/02 - Фонари.mp3";
    archive.WriteFile(strFirst, TrackBytes(300));
    CTaggerDlg dlg;
    // The main window points at the dialog during the run, as InitInstance sets it, and is cleared
    // afterwards so the next test starts with null.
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
                // The int columns are cast back to Qt's key and modifier types here.
                QTest::keyClick(dlg.focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
        };
        press();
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
    // The first track read again after the second run equals its state after the first run, so
    // tagging an already tagged file leaves its bytes unchanged.
    QCOMPARE(archive.ReadFile(strFirst), strFirstAfterRun);
    QCOMPARE(archive.ReadFile(strSecond), TaggedTrack(TrackBytes(200), "02 - Фонари.mp3"));
    // One box per press: each run ends in a Warning box with the program's title as caption and
    // one button, owned by the dialog.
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
void CShellCommandsTest::fileExceptionGivesCriticalBoxAndDialogStaysUsable() {
    CTempArchive archive;
    const std::string strAlbum = "<b>Ночной город";
    const std::string strTrack = "01 - <img src=cover.png>.mp3";
    archive.MakeDir(strAlbum);
    const std::string strShort = strAlbum + "/" + strTrack;
    // With only TrackBytes(10) the first run is expected to fail. After the track is rewritten
    // with 300 bytes, the second run is expected to succeed.
    archive.WriteFile(strShort, TrackBytes(10));
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    CBoxWatcher watcher;
    std::size_t nBoxesAfterFailure = 0;
    bool bOpenAfterFailure = false;
    RunModal(dlg, [&] {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        // The box count is taken right after the first press, so exactly one box, the failure, was
        // shown before the retry.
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
    // The failing file's path must appear verbatim, markup-like characters included. QVERIFY2
    // prints the whole box text when it does not.
    QVERIFY2(failure.strText.contains(Q(strShort)), qPrintable(failure.strText));
    // Plain text for every box means "<b>" and "<img ...>" show as characters, not as bold text or
    // a picture.
    for (const CSeenBox& box : watcher.m_boxes) QCOMPARE(box.eTextFormat, Qt::PlainText);
    QCOMPARE(watcher.m_boxes[1].strText, Q(kTextTagsWritten));
    QCOMPARE(watcher.m_boxes[1].strIconName, QStringLiteral("Внимание"));
    QCOMPARE(archive.ReadFile(strShort), TaggedTrack(TrackBytes(300), strTrack));
}

// Only plain F1 asks for help; each modified F1 must ask nothing and show no box.
void CShellCommandsTest::f1AsksTheHelpLauncher_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("asked");
    QTest::newRow("F1") << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F1") << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+F1") << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+F1") << int(Qt::AltModifier) << false;
}

void CShellCommandsTest::f1AsksTheHelpLauncher() {
    QFETCH(int, modifiers);
    QFETCH(bool, asked);
    std::vector<std::pair<std::string, unsigned>> requests;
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
    // The previous launcher is restored before any check, so a failing check, which returns at
    // once, cannot leave the stub installed for later tests.
    SetHelpLauncher(previous);
    QCOMPARE(watcher.m_boxes.size(), 0u);
    QCOMPARE(requests.size(), asked ? 1u : 0u);
    if (asked) {
        const QString strExe = QCoreApplication::applicationFilePath();
        // The help file is the executable's full path with ".HLP" appended: a program at /tmp/b/t
        // asks for /tmp/b/t.HLP.
        QCOMPARE(Q(requests[0].first), strExe + ".HLP");
        QCOMPARE(requests[0].second, 131174u);
    }
}

// A launcher that returns false must give exactly one Warning box with the text "Failed to launch
// help.", owned by the dialog. The dialog stays open with the focus back on «Прописать таги».
void CShellCommandsTest::failingHelpLauncherGivesItsBox() {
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
    QCOMPARE(strFocusAfter, QStringLiteral("Прописать таги"));
    QCOMPARE(watcher.m_boxes.size(), 1u);
    QCOMPARE(watcher.m_boxes[0].strText, QStringLiteral("Failed to launch help."));
    QCOMPARE(watcher.m_boxes[0].eIcon, QMessageBox::Warning);
    QCOMPARE(watcher.m_boxes[0].pOwner.data(), &dlg);
}

int main(int argc, char** argv) { return RunShellTest<CShellCommandsTest>(argc, argv); }

#include "shell_commands_test.moc"
