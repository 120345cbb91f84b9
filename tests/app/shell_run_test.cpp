// The real main dialog on the offscreen platform during a run slowed by the file layer: it stays
// alive, takes no command however it arrives, and shows the run's boxes one at a time.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../app/dialog_template.h"
#include "../../app/run_texts.h"
#include "../../platform/message.h"
#include "../support/archive.h"
#include "box_watcher.h"
#include "shell_test_support.h"
#include "slow_openings.h"

namespace {

// Counts the paint events of the widget it watches.
class CPaintCounter : public QObject {
public:
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Paint) ++m_nPaints;
        return false;
    }
    int m_nPaints = 0;
};

// What a screen reader's "press" does to a button.
void PressThroughAccessibility(QWidget* pButton) {
    QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pButton);
    if (pAccessible != nullptr && pAccessible->actionInterface() != nullptr) {
        pAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
}

// Every way a command can reach the dialog: keys, the mouse, the close box, an accessibility
// action, queued events. Gives whether all of them had arrived when it returned.
bool TryEveryCommand(CTaggerDlg& dlg) {
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(ButtonOf(dlg, kIdCancel), Qt::LeftButton);
    dlg.close();
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_F1);
    QTest::mouseClick(ButtonOf(dlg, kIdOk), Qt::LeftButton);
    PressThroughAccessibility(ButtonOf(dlg, kIdOk));
    PressThroughAccessibility(ButtonOf(dlg, kIdCancel));
    QCoreApplication::postEvent(dlg.focusWidget(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QMetaObject::invokeMethod(&dlg, "accept", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&dlg, "reject", Qt::QueuedConnection);
    // Until all of it has arrived: an accessibility press holds its button down and clicks it
    // 100 ms later; what is queued is delivered with the posted events.
    const bool bClicked = QTest::qWaitFor(
        [&] { return !ButtonOf(dlg, kIdOk)->isDown() && !ButtonOf(dlg, kIdCancel)->isDown(); },
        kSlowLimitMs);
    QCoreApplication::sendPostedEvents();
    return bClicked;
}

}  // namespace

class CShellRunTest : public QObject {
    Q_OBJECT

private slots:
    void runKeepsTheDialogAliveAndTakesNoCommand();
    void boxesComeOneAtATimeInOrderAndBlockEveryCommand();
};

// A run slowed by the file layer: meanwhile the dialog draws itself, its loop turns, the cursor
// says it is busy, and no command of any kind is taken.
void CShellRunTest::runKeepsTheDialogAliveAndTakesNoCommand() {
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    std::vector<std::string> tracks;
    for (int i = 1; i <= 8; ++i) {
        tracks.push_back(QStringLiteral("0%1 - Песня %1.mp3").arg(i).toStdString());
        archive.WriteFile(std::string(kAlbum) + "/" + tracks.back(), TrackBytes(300));
    }
    CSlowOpenings slow(std::chrono::milliseconds(120));  // 8 openings: about a second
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
    connect(&during, &QTimer::timeout, [&] {
        // Only while the run itself works, not while its box is open.
        if (!dlg.CommandInProgress() || QApplication::activeModalWidget() != &dlg) return;
        ++nTicks;
        if (nOpeningsWhenActed >= 0 || slow.m_nOpenings < 2) return;
        // What the window system holds of the window, repainted after the update asked for here
        // only if the dialog's loop turns during the run.
        CPaintCounter paints;
        dlg.installEventFilter(&paints);
        dlg.update();
        const bool bPainted = QTest::qWaitFor([&] { return paints.m_nPaints > 0; }, kSlowLimitMs);
        dlg.removeEventFilter(&paints);
        nPaintsMidRun = bPainted ? paints.m_nPaints : 0;
        midRun = dlg.screen()->grabWindow(dlg.winId()).toImage();
        midRun.save(QCoreApplication::applicationDirPath() + "/run-in-progress.png");
        bWaitCursor = dlg.cursor().shape() == Qt::WaitCursor;
        nOpeningsWhenActed = slow.m_nOpenings;
        bAllArrived = TryEveryCommand(dlg);
    });
    during.start(20);
    bool bOpenAfter = false;
    RunModal(dlg, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::qWait(50);
        idle = dlg.screen()->grabWindow(dlg.winId()).toImage();
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        bOpenAfter = dlg.isVisible();
    });
    during.stop();
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY2(nOpeningsWhenActed > 0 && nOpeningsWhenActed < 8,
             qPrintable(QString::number(nOpeningsWhenActed)));
    QVERIFY2(nTicks > 5, qPrintable(QString::number(nTicks)));
    QVERIFY(bWaitCursor);
    QVERIFY(nPaintsMidRun > 0);
    QVERIFY(bAllArrived);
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
    QCOMPARE(slow.m_nOpenings.load(), 8);
    for (const std::string& strTrack : tracks) {
        QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + strTrack),
                 TaggedTrack(TrackBytes(300), strTrack));
    }
}

// The run's boxes: one at a time, in order, the run waiting while each is open, and no command
// taken meanwhile.
void CShellRunTest::boxesComeOneAtATimeInOrderAndBlockEveryCommand() {
    CTempArchive archive;
    archive.MakeDir(kAlbum);
    // Folders named like tracks cannot be opened: one box each.
    archive.MakeDir(std::string(kAlbum) + "/01 - Тень.mp3");
    archive.MakeDir(std::string(kAlbum) + "/02 - Свет.mp3");
    archive.WriteFile(std::string(kAlbum) + "/" + kTrack, TrackBytes(300));
    CSlowOpenings slow(std::chrono::milliseconds(1));
    CTaggerDlg dlg;
    g_theApp.m_pMainWnd = &dlg;
    QStringList texts;
    QStringList problems;
    QTimer boxes;
    connect(&boxes, &QTimer::timeout, [&] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (pBox == nullptr || !pBox->isVisible()) return;
        boxes.stop();
        const int nOpenings = slow.m_nOpenings;
        if (!TryEveryCommand(dlg)) problems << "the commands had not all arrived in time";
        int nVisible = 0;
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(pWidget) != nullptr && pWidget->isVisible()) ++nVisible;
        if (nVisible != 1) problems << QStringLiteral("%1 boxes at once").arg(nVisible);
        if (slow.m_nOpenings != nOpenings) problems << "the run went on behind a box";
        if (!dlg.isVisible()) problems << "the dialog went away";
        texts << pBox->text();
        pBox->button(QMessageBox::Ok)->click();
        boxes.start(10);
    });
    boxes.start(10);
    RunModal(dlg, [&] { QTest::keyClick(dlg.focusWidget(), Qt::Key_Return); });
    boxes.stop();
    g_theApp.m_pMainWnd = nullptr;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    QCOMPARE(texts, QStringList({Q(kTextFileNotFound), Q(kTextFileNotFound), Q(kTextTagsWritten)}));
    QCOMPARE(archive.ReadFile(std::string(kAlbum) + "/" + kTrack),
             TaggedTrack(TrackBytes(300), kTrack));
}

int main(int argc, char** argv) { return RunShellTest<CShellRunTest>(argc, argv); }

#include "shell_run_test.moc"
