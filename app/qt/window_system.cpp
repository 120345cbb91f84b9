#include "window_system.h"

#include <wayland-client.h>

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>

void SettleWindowSystem() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    // Qt's Wayland client reads the connection on an event thread, for which the GUI thread
    // prepares every read as it handles the events before. Taken down while such a read is
    // prepared and its thread has not woken yet (a busy machine), that thread ends without
    // reading or cancelling it, and the client's other reading thread then waits for it for
    // ever, as does the end of the process. A round trip from here reads along with the event
    // thread, so it returns only once that thread has taken up its read; no event is processed
    // afterwards, so none is prepared again, and the teardown finds nothing outstanding.
    QPlatformNativeInterface* pNative = QGuiApplication::platformNativeInterface();
    auto* pDisplay = pNative == nullptr
                         ? nullptr
                         : static_cast<wl_display*>(pNative->nativeResourceForIntegration(
                               QByteArrayLiteral("wl_display")));
    if (pDisplay != nullptr) {
        wl_display_roundtrip(pDisplay);
    }
}
