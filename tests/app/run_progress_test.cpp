// The real main dialog during a long run, on the offscreen platform, over real temporary archives
// behind a slowed file layer: the run's progress where the hint stands, and the question that
// ending the program asks meanwhile.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../../app/dialog_template.h"
#include "../../app/qt/tagger_app.h"
#include "../../app/qt/tagger_dlg.h"
#include "../../app/run_texts.h"
#include "../../tagger/run_control.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "slow_openings.h"

namespace {

// What a slow, busy machine may take for anything awaited here.
constexpr int kSlowLimitMs = 120000;
constexpr int kAlbums = 3;
constexpr int kTracksPerAlbum = 6;

QString Q(std::string_view str) {
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// An archive of kAlbums album folders of kTracksPerAlbum tracks each; gives the tracks' paths.
std::vector<std::string> FillArchive(const CTempArchive& archive) {
    std::vector<std::string> tracks;
    for (int a = 1; a <= kAlbums; ++a) {
        const std::string strAlbum = QStringLiteral("Альбом %1").arg(a).toStdString();
        archive.MakeDir(strAlbum);
        for (int t = 1; t <= kTracksPerAlbum; ++t) {
            tracks.push_back(strAlbum + "/" +
                             QStringLiteral("0%1 - Песня %1.mp3").arg(t).toStdString());
            archive.WriteFile(tracks.back(), TrackBytes(300));
        }
    }
    return tracks;
}

std::string TaggedTrack(const std::string& strPath) {
    const std::string strEntry = strPath.substr(strPath.rfind('/') + 1);
    return Tagged(TrackBytes(300), SongTitle(TrackTitle(strEntry)));
}

QLabel* HintOf(const CTaggerDlg& dlg) {
    for (QLabel* pLabel : dlg.findChildren<QLabel*>()) {
        if (pLabel->pixmap().isNull()) return pLabel;
    }
    return nullptr;
}

QPushButton* ButtonOf(const CTaggerDlg& dlg, int nId) {
    return dlg.findChild<QPushButton*>(QStringLiteral("control%1").arg(nId));
}

// The modal box on top, if it is one.
QMessageBox* OpenBox() {
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return pBox != nullptr && pBox->isVisible() ? pBox : nullptr;
}

bool IsQuestion(const QMessageBox* pBox) {
    return pBox != nullptr && pBox->text() == Q(kTextStopQuestion);
}

int VisibleBoxes() {
    int nVisible = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(pWidget) != nullptr && pWidget->isVisible()) ++nVisible;
    }
    return nVisible;
}

// A key as the user presses it: to the widget that has the focus in the window.
void PressKey(QWidget* pWindow, Qt::Key eKey) {
    QWidget* pFocus = pWindow->focusWidget();
    QTest::keyClick(pFocus != nullptr ? pFocus : pWindow, eKey);
}

// The ways to end the program that, during a run, ask first.
enum class EWayToEnd { escape, exitButton, closeBox };

void EndTheProgram(CTaggerDlg& dlg, EWayToEnd eWay) {
    switch (eWay) {
        case EWayToEnd::escape:
            PressKey(&dlg, Qt::Key_Escape);
            break;
        case EWayToEnd::exitButton:
            QTest::mouseClick(ButtonOf(dlg, kIdCancel), Qt::LeftButton);
            break;
        case EWayToEnd::closeBox:
            dlg.close();
            break;
    }
}

// Runs the dialog modally, as the program does, and presses Enter on it; fnDuring is called
// every 10 ms while the dialog's loop turns, and the dialog is ended should the run leave it
// open. Gives whether the run left it open.
bool RunWithEnter(CTaggerDlg& dlg, const std::function<void()>& fnDuring) {
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, fnDuring);
    during.start(10);
    bool bOpenAfter = false;
    QTimer::singleShot(0, &dlg, [&] {
        if (!QTest::qWaitForWindowActive(&dlg, kSlowLimitMs)) qWarning("the dialog never came up");
        PressKey(&dlg, Qt::Key_Return);
        bOpenAfter = dlg.isVisible();
        if (bOpenAfter) dlg.done(QDialog::Rejected);
    });
    g_theApp.m_pMainWnd = &dlg;
    dlg.DoModal();
    g_theApp.m_pMainWnd = nullptr;
    return bOpenAfter;
}

}  // namespace

class CRunProgressTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ClearStopRequest(); }
    void progressStandsForTheHintDuringARun();
    void endingAsksOnceAndEnterStops_data();
    void endingAsksOnceAndEnterStops();
    void answersToTheQuestion_data();
    void answersToTheQuestion();
    void escOnABoxOfTheRunIsThatBoxOnly();
};

// Mid-run the hint gives way to the run's figures, which move and are the hint's accessible name;
// the hint comes back when the run ends. The picture of the dialog mid-run is kept.
void CRunProgressTest::progressStandsForTheHintDuringARun() {
    CTempArchive archive;
    const std::vector<std::string> tracks = FillArchive(archive);
    CSlowOpenings slow(std::chrono::milliseconds(100));
    CTaggerDlg dlg;
    QLabel* pHint = HintOf(dlg);
    QVERIFY(pHint != nullptr);
    const QString strHint = pHint->text();
    QImage idle;
    QImage midRun;
    QStringList texts;
    QString strHeard;
    QStringList boxes;
    RunWithEnter(dlg, [&] {
        if (QMessageBox* pBox = OpenBox()) {
            boxes << pBox->text();
            pBox->button(QMessageBox::Ok)->click();
            return;
        }
        if (!dlg.CommandInProgress()) return;
        if (texts.isEmpty() || texts.back() != pHint->text()) texts << pHint->text();
        if (midRun.isNull() && slow.m_nOpenings >= kTracksPerAlbum + 2) {
            midRun = dlg.grab().toImage();
            midRun.save(QCoreApplication::applicationDirPath() + "/window-mid-run.png");
            strHeard = QAccessible::queryAccessibleInterface(pHint)->text(QAccessible::Name);
        }
    });
    QCOMPARE(boxes, QStringList{Q(kTextTagsWritten)});
    QCOMPARE(pHint->text(), strHint);
    idle = dlg.grab().toImage();
    QVERIFY(!midRun.isNull());
    QVERIFY(midRun != idle);
    QCOMPARE(midRun.size(), idle.size());
    // From the first look at the running dialog, figures that grow, never past the run's.
    const QRegularExpression progress(
        QRegularExpression::anchoredPattern(Q(RunProgressText(0, 0)).replace("0", "(\\d+)")));
    QVERIFY2(texts.size() >= 3, qPrintable(texts.join(" | ")));
    std::uint64_t nLastTracks = 0;
    for (const QString& strText : texts) {
        const QRegularExpressionMatch match = progress.match(strText);
        QVERIFY2(match.hasMatch(), qPrintable(strText));
        const std::uint64_t nTracks = match.captured(1).toULongLong();
        QVERIFY2(nTracks >= nLastTracks && nTracks <= tracks.size() &&
                     match.captured(2).toULongLong() <= kAlbums,
                 qPrintable(texts.join(" | ")));
        nLastTracks = nTracks;
    }
    QVERIFY2(nLastTracks > 0, qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains(strHeard));
    for (const std::string& strTrack : tracks) {
        QCOMPARE(archive.ReadFile(strTrack), TaggedTrack(strTrack));
    }
}

void CRunProgressTest::endingAsksOnceAndEnterStops_data() {
    QTest::addColumn<EWayToEnd>("eWay");
    QTest::newRow("Esc") << EWayToEnd::escape;
    QTest::newRow("Выход") << EWayToEnd::exitButton;
    QTest::newRow("close box") << EWayToEnd::closeBox;
}

// Esc, «Выход» and the close box ask whether to stop, once, in the program's caption; other
// commands stay dropped. Enter on the question stops the run at a track boundary and ends the
// dialog, with no completion box: the tracks told are tagged, a prefix in listing order, and the
// rest stay as they were.
void CRunProgressTest::endingAsksOnceAndEnterStops() {
    QFETCH(EWayToEnd, eWay);
    CTempArchive archive;
    const std::vector<std::string> tracks = FillArchive(archive);
    CSlowOpenings slow(std::chrono::milliseconds(100));
    CTaggerDlg dlg;
    QStringList problems;
    QStringList otherBoxes;
    QElapsedTimer sinceStop;
    bool bAsked = false;
    bool bStopped = false;
    const bool bOpenAfter = RunWithEnter(dlg, [&] {
        QMessageBox* pBox = OpenBox();
        if (pBox != nullptr && !IsQuestion(pBox)) {
            otherBoxes << pBox->text();
            pBox->button(QMessageBox::Ok)->click();
            return;
        }
        if (!dlg.CommandInProgress() || bStopped) return;
        if (!bAsked) {
            if (slow.m_nOpenings < kTracksPerAlbum + 2) return;
            // What is no way to end the program is still dropped.
            PressKey(&dlg, Qt::Key_Return);
            PressKey(&dlg, Qt::Key_F1);
            QTest::keyClick(&dlg, Qt::Key_Escape, Qt::ShiftModifier);
            QTest::mouseClick(ButtonOf(dlg, kIdOk), Qt::LeftButton);
            if (OpenBox() != nullptr) problems << "a command that does not end the program asked";
            EndTheProgram(dlg, eWay);
            bAsked = true;
            pBox = OpenBox();
            if (!IsQuestion(pBox)) {
                problems << "no question";
                return;
            }
            if (pBox->windowTitle() != Q(g_theApp.Title()))
                problems << "caption " + pBox->windowTitle();
            if (pBox->buttons().size() != 2 || pBox->defaultButton() == nullptr ||
                pBox->defaultButton()->text() != Q(kTextStopAnswer) ||
                pBox->escapeButton()->text() != Q(kTextGoOnAnswer)) {
                problems << "buttons";
            }
            // Asked again meanwhile: still the one question.
            EndTheProgram(dlg, EWayToEnd::escape);
            EndTheProgram(dlg, EWayToEnd::closeBox);
            if (VisibleBoxes() != 1) problems << QStringLiteral("%1 boxes").arg(VisibleBoxes());
            return;
        }
        if (!IsQuestion(pBox) || !QTest::qWaitForWindowActive(pBox, kSlowLimitMs)) return;
        sinceStop.start();
        bStopped = true;
        PressKey(pBox, Qt::Key_Return);
    });
    const qint64 nLatencyMs = sinceStop.elapsed();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    QVERIFY(bStopped);
    QVERIFY(!bOpenAfter);
    QVERIFY2(otherBoxes.isEmpty(), qPrintable(otherBoxes.join(" | ")));
    qInfo(
        "stop latency (Enter on the question to the dialog's end, openings slowed by 100 ms): "
        "%lld ms",
        nLatencyMs);
    // One opening in flight at most, and the dialog's own end.
    QVERIFY2(nLatencyMs < 10000, qPrintable(QString::number(nLatencyMs)));
    const std::size_t nTold = RunProgress().nTracks;
    QVERIFY2(nTold > 0 && nTold < tracks.size(), qPrintable(QString::number(nTold)));
    const std::vector<std::string> opened = slow.Opened();
    for (std::size_t i = 0; i < opened.size(); ++i) {
        const std::string strTrack = opened[i].substr(opened[i].find_first_not_of("./"));
        const std::string strExpected = i < nTold ? TaggedTrack(strTrack) : TrackBytes(300);
        QVERIFY2(archive.ReadFile(strTrack) == strExpected, strTrack.c_str());
    }
    for (const std::string& strTrack : tracks) {
        if (std::find_if(opened.begin(), opened.end(), [&](const std::string& strOpened) {
                return strOpened.ends_with(strTrack);
            }) == opened.end()) {
            QCOMPARE(archive.ReadFile(strTrack), TrackBytes(300));
        }
    }
}

void CRunProgressTest::answersToTheQuestion_data() {
    QTest::addColumn<bool>("bStop");
    QTest::addColumn<bool>("bAtTheEnd");
    QTest::newRow("Продолжить mid-run") << false << false;
    QTest::newRow("Остановить at the end") << true << true;
    QTest::newRow("Продолжить at the end") << false << true;
}

// Esc on the question goes on: the run ends as it would have, with its completion box, and the
// dialog stays. A run that comes to its end while the question is open has its completion box
// wait for the answer: stop then ends the dialog without it (the whole archive is tagged).
void CRunProgressTest::answersToTheQuestion() {
    QFETCH(bool, bStop);
    QFETCH(bool, bAtTheEnd);
    CTempArchive archive;
    const std::vector<std::string> tracks = FillArchive(archive);
    CSlowOpenings slow(std::chrono::milliseconds(20));
    CTaggerDlg dlg;
    QStringList boxes;
    bool bAnswered = false;
    const bool bOpenAfter = RunWithEnter(dlg, [&] {
        QMessageBox* pBox = OpenBox();
        if (pBox == nullptr) {
            if (!bAnswered && dlg.CommandInProgress()) EndTheProgram(dlg, EWayToEnd::escape);
            return;
        }
        if (!IsQuestion(pBox)) {
            boxes << pBox->text();
            pBox->button(QMessageBox::Ok)->click();
            return;
        }
        // At the end: every track told, every album done, what is left is the completion box.
        if ((bAtTheEnd ? RunProgress().nAlbums < kAlbums : slow.m_nOpenings < 2) ||
            !QTest::qWaitForWindowActive(pBox, kSlowLimitMs)) {
            return;
        }
        bAnswered = true;
        PressKey(pBox, bStop ? Qt::Key_Return : Qt::Key_Escape);
    });
    QVERIFY(bAnswered);
    QCOMPARE(bOpenAfter, !bStop);
    QCOMPARE(StopRequested(), bStop);
    QCOMPARE(boxes, bStop ? QStringList() : QStringList{Q(kTextTagsWritten)});
    for (const std::string& strTrack : tracks) {
        QCOMPARE(archive.ReadFile(strTrack), TaggedTrack(strTrack));
    }
}

// While a box of the run is open, Esc is that box's: it closes the box and asks nothing, and the
// run goes on to its end.
void CRunProgressTest::escOnABoxOfTheRunIsThatBoxOnly() {
    CTempArchive archive;
    const std::vector<std::string> tracks = FillArchive(archive);
    // A folder named like a track cannot be opened: one "File not found :(".
    archive.MakeDir("Альбом 1/00 - Тень.mp3");
    CSlowOpenings slow(std::chrono::milliseconds(20));
    CTaggerDlg dlg;
    QStringList boxes;
    RunWithEnter(dlg, [&] {
        QMessageBox* pBox = OpenBox();
        if (pBox == nullptr || !QTest::qWaitForWindowActive(pBox, kSlowLimitMs)) return;
        boxes << pBox->text();
        if (pBox->text() == Q(kTextFileNotFound)) {
            // The dialog behind it, reached directly, asks nothing either.
            EndTheProgram(dlg, EWayToEnd::escape);
            EndTheProgram(dlg, EWayToEnd::closeBox);
            PressKey(pBox, Qt::Key_Escape);
        } else {
            pBox->button(QMessageBox::Ok)->click();
        }
    });
    QCOMPARE(boxes, QStringList({Q(kTextFileNotFound), Q(kTextTagsWritten)}));
    for (const std::string& strTrack : tracks) {
        QCOMPARE(archive.ReadFile(strTrack), TaggedTrack(strTrack));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    g_theApp.InitApplication(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(), argv[0]);
    CRunProgressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "run_progress_test.moc"
