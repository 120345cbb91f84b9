#include "gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

void RunOffGuiThread(const std::function<void()>& fnWork) {
    std::exception_ptr pFailure;
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        try {
            fnWork();
        } catch (...) {
            pFailure = std::current_exception();
        }
        bDone.store(true, std::memory_order_release);
        // Wakes the loop below, should it be waiting for events.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Plain event processing, not a nested QEventLoop: a request to leave the program's loops
    // must not leave this one before the work has ended.
    while (!bDone.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (pFailure) std::rethrow_exception(pFailure);
}

void CallOnGuiThread(const std::function<void()>& fn) {
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || QThread::currentThread() == pApp->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(pApp, fn, Qt::BlockingQueuedConnection);
}
