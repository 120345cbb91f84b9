// What the tests of the real window share: the archive they tag, how long a slow machine may
// take, running the dialog modally with a scenario inside its loop, a copy of the test program
// that runs one check in a process of its own, and the test program's entry.
#pragma once

#include <QApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QString>
#include <QtTest>
#include <functional>
#include <string>
#include <string_view>

#include "../../app/qt/tagger_app.h"
#include "../../app/qt/tagger_dlg.h"
#include "../../app/qt/window_system.h"

inline constexpr char kTrack[] = "01 - Ночь.mp3";
inline constexpr char kAlbum[] = "Ночной город";
// How long a desktop, a window manager's frame or a copy of this program may take: generous, for
// a slow machine whose cores are busy with other work (a sanitizer build is slower still).
inline constexpr int kSlowLimitMs = 120000;

QString Q(std::string_view str);

QPushButton* ButtonOf(const CTaggerDlg& dlg, int nId);

// Runs the dialog modally, as the program does, with the scenario played inside its loop. A
// scenario that leaves the dialog open has it ended, so a failing test cannot hang.
int RunModal(CTaggerDlg& dlg, const std::function<void()>& scenario);

// What a track of these bytes becomes once a run has tagged it under this file name.
std::string TaggedTrack(const std::string& strOriginal, const std::string& strEntry);

// What a copy of this program gave that ran one of its checks (a test function that runs only
// where ZT_CHILD is set): its output (standard output and error), and, when the check did not
// pass, why, for the test's failure message.
struct SChildRun {
    QString strOutput;
    QString strFailure;  // empty when the check passed
};

SChildRun RunChild(const QString& strProgram, QProcessEnvironment env, const QString& strCheck);

// The test program's entry: the toolkit and the application object set up as the program sets
// them up, the tests of TTest run, and the window system settled as the program leaves it.
template <class TTest>
int RunShellTest(int argc, char** argv) {
    QApplication app(argc, argv);
    g_theApp.InitApplication(
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(), argv[0]);
    TTest test;
    const int nResult = QTest::qExec(&test, argc, argv);
    // A copy under a compositor ends as the program does.
    SettleWindowSystem();
    return nResult;
}
