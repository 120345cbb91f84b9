/*
 * Every 10 ms, finds the visible modal message box, records its caption, text, icon, owner, button
 * count, text format and icon label's accessible name, then closes it.
 */
#include "box_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

CBoxWatcher::CBoxWatcher() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(10);
}

void CBoxWatcher::Poll() {
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (pBox == nullptr || !pBox->isVisible()) {
        return;
    }
    // With no child label of that object name, the recorded icon name is empty.
    const auto* pIcon = pBox->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    m_boxes.push_back({pBox->windowTitle(), pBox->text(), pBox->icon(), pBox->parentWidget(),
                       static_cast<int>(pBox->buttons().size()), pBox->textFormat(),
                       pIcon != nullptr ? pIcon->accessibleName() : QString()});
    // Boxes without an OK button are rejected instead, so each box seen is closed.
    if (QAbstractButton* pOk = pBox->button(QMessageBox::Ok)) {
        pOk->click();
    } else {
        pBox->reject();
    }
}
