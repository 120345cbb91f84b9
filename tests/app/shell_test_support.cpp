/*
 * Helpers for tests of the real dialog. They turn UTF-8 views into QString, find the dialog's
 * buttons by object name, and run the dialog modally with a scenario played inside its own loop.
 * They also give the bytes a tagged track should have, and run one check in a separate copy of the
 * test program, judging its result from its exit and its output.
 */
#include "shell_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include "../../tagger/tagging.h"
#include "../support/archive.h"

QString Q(std::string_view str) {
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// Buttons are named "control" plus the id, so id 1 is found as "control1"; null when there is no
// such child.
QPushButton* ButtonOf(const CTaggerDlg& dlg, int nId) {
    return dlg.findChild<QPushButton*>(QStringLiteral("control%1").arg(nId));
}

int RunModal(CTaggerDlg& dlg, const std::function<void()>& scenario) {
    // A zero-delay timer fires only once DoModal's loop turns, so the scenario runs inside it.
    QTimer::singleShot(0, &dlg, [&] {
        scenario();
        if (dlg.isVisible()) dlg.done(QDialog::Rejected);
    });
    return dlg.DoModal();
}

std::string TaggedTrack(const std::string& strOriginal, const std::string& strEntry) {
    return Tagged(strOriginal, SongTitle(TrackTitle(strEntry)));
}

SChildRun RunChild(const QString& strProgram, QProcessEnvironment env, const QString& strCheck) {
    // ZT_CHILD lets the check that runs only in a copy run here.
    env.insert("ZT_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(strProgram, {strCheck});
    SChildRun run;
    if (!child.waitForStarted(kSlowLimitMs)) {
        run.strFailure = QStringLiteral("%1 could not be started for %2: %3")
                             .arg(strProgram, strCheck, child.errorString());
        return run;
    }
    const bool bFinished = child.waitForFinished(kSlowLimitMs);
    if (!bFinished) {
        // Killed, then awaited without limit, so its output can still be read and the process
        // reaped.
        child.kill();
        child.waitForFinished();
    }
    run.strOutput = QString::fromUtf8(child.readAll());
    QString strHow;
    if (!bFinished) {
        strHow = QStringLiteral("did not end within %1 s and was killed").arg(kSlowLimitMs / 1000);
    } else if (child.exitStatus() == QProcess::CrashExit) {
        strHow = QStringLiteral("was ended by a signal");
    } else if (child.exitCode() != 0) {
        strHow = QStringLiteral("ended with status %1").arg(child.exitCode());
    } else if (!run.strOutput.contains(QRegularExpression(
                   "^PASS   : \\w+::" + QRegularExpression::escape(strCheck) + "\\(\\)$",
                   QRegularExpression::MultilineOption))) {
        strHow = QStringLiteral("ended with status 0 but did not pass");
    }
    if (!strHow.isEmpty()) {
        run.strFailure = QStringLiteral("the copy that ran %1 %2; its output:\n%3")
                             .arg(strCheck, strHow, run.strOutput);
    }
    return run;
}
