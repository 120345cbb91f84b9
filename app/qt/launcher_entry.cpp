/*
 * Tells docks and task bars, over the session bus, how many tracks the run has reached. ShowCount
 * and Clear remember the last figure sent and skip repeats; both end in Send, which builds the
 * Update signal and quietly drops it without an app URI or a connected bus.
 */
#include "launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// Readers listen to the signal from any sender and path; the app's URI says whose button it is.
constexpr const char* kObjectPath = "/org/zelivar/tagger/LauncherEntry";

}  // namespace

CLauncherEntry::CLauncherEntry() {
    const QString strDesktopFile = QGuiApplication::desktopFileName();
    if (!strDesktopFile.isEmpty()) {
        m_strAppUri = QStringLiteral("application://") + strDesktopFile + QStringLiteral(".desktop");
    }
}

void CLauncherEntry::ShowCount(std::uint64_t nTracks) {
    // Comparing the optional to a number means the first call sends even for 0, since nothing has
    // been shown yet.
    if (m_nShown == nTracks) return;
    m_nShown = nTracks;
    Send(true, nTracks);
}

void CLauncherEntry::Clear() {
    // Without a count shown, a clear would only send a needless signal.
    if (!m_nShown) return;
    m_nShown.reset();
    Send(false, 0);
}

void CLauncherEntry::Send(bool bVisible, std::uint64_t nTracks) {
    if (m_strAppUri.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), static_cast<qint64>(nTracks));
    properties.insert(QStringLiteral("count-visible"), bVisible);
    properties.insert(QStringLiteral("progress-visible"), false);
    signal << m_strAppUri << properties;
    bus.send(signal);
}
