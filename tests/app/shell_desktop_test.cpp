// The real main dialog on real desktops: under a Wayland compositor (weston) and under a window
// manager on an X server (openbox in Xvfb), asked to maximise and to go full screen.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "shell_test_support.h"

class CShellDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void childRefusesMaximiseAndFullScreen();
    void underWestonMaximiseLeavesTheDialogAlive();
    void underOpenboxTheFrameIsCentred();
};

// Asked, as the title bar's buttons ask, to go maximised and then full screen, the dialog stays
// as it was. Run under a real compositor by the Wayland test.
void CShellDesktopTest::childRefusesMaximiseAndFullScreen() {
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
            if (!QTest::qWaitFor(
                    [&] { return (dlg.frameGeometry().center() - centre).manhattanLength() <= 2; },
                    kSlowLimitMs)) {
                qWarning("the frame was not centred within %d s", kSlowLimitMs / 1000);
            }
        }
        QTest::qWait(500);
        before = dlg.size();
        frame = dlg.frameGeometry();
        if (!qEnvironmentVariableIsEmpty("ZT_SHOT")) {
            const QRect around = frame.adjusted(-20, -20, 20, 20);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                .save(qEnvironmentVariable("ZT_SHOT"));
        }
        for (Qt::WindowState eState : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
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
        QVERIFY((frame.center() - centre).manhattanLength() <= 2);
    }
}

// Weston, like GNOME's compositor, lets the toolkit draw the title bar, maximise button and all,
// and ends a client whose surface does not match the maximised size it configured.
void CShellDesktopTest::underWestonMaximiseLeavesTheDialogAlive() {
    const QString strWeston = QStandardPaths::findExecutable("weston");
    if (strWeston.isEmpty()) QSKIP("weston is missing (scripts/install-deps installs it)");
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       "/platforms/libqwayland-generic.so")) {
        QSKIP("Qt's Wayland platform is missing (scripts/install-deps installs qt6-wayland)");
    }
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("DISPLAY");
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(strWeston, {"--backend=headless-backend.so", "--socket=zt-wayland", "--width=1024",
                             "--height=768", "--idle-time=0"});
    const auto end = qScopeGuard([&] {
        weston.terminate();
        weston.waitForFinished(kSlowLimitMs);
    });
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(runtime.filePath("zt-wayland")); },
                             kSlowLimitMs),
             qPrintable("weston did not start: " + weston.readAll()));

    env.insert("WAYLAND_DISPLAY", "zt-wayland");
    env.insert("QT_QPA_PLATFORM", "wayland");
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childRefusesMaximiseAndFullScreen");
    QVERIFY2(run.strFailure.isEmpty(),
             qPrintable(run.strFailure + "\nweston's output:\n" + weston.readAll()));
    QVERIFY2(run.strOutput.contains("platform=wayland"), qPrintable(run.strOutput));
}

// A window manager that frames windows: the frame, not the client area, is centred, and a
// request to maximise or to go full screen leaves the dialog as it was.
void CShellDesktopTest::underOpenboxTheFrameIsCentred() {
    for (const char* szTool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(szTool).isEmpty()) {
            QSKIP(qPrintable(
                QStringLiteral("%1 is missing (scripts/install-deps installs it)").arg(szTool)));
        }
    }
    QTemporaryDir dir;
    QProcess xvfb;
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
    QVERIFY2(QTest::qWaitFor([&] { return display.size() > 0; }, kSlowLimitMs),
             "Xvfb did not start");
    QVERIFY(display.open(QIODevice::ReadOnly));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.readAll().trimmed()));
    env.remove("WAYLAND_DISPLAY");
    openbox.setProcessEnvironment(env);
    openbox.setProcessChannelMode(QProcess::MergedChannels);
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
    env.insert("ZT_SHOT", QCoreApplication::applicationDirPath() + "/desktop-openbox.png");
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childRefusesMaximiseAndFullScreen");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
    QVERIFY2(run.strOutput.contains("platform=xcb"), qPrintable(run.strOutput));
}

int main(int argc, char** argv) { return RunShellTest<CShellDesktopTest>(argc, argv); }

#include "shell_desktop_test.moc"
