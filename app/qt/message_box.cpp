#include "message_box.h"

#include <QLabel>

namespace {

// What a screen reader says for the box's icon.
QString IconName(QMessageBox::Icon eIcon) {
    switch (eIcon) {
        case QMessageBox::Critical:
            return QStringLiteral("Ошибка");
        case QMessageBox::Warning:
            return QStringLiteral("Внимание");
        case QMessageBox::Information:
            return QStringLiteral("Сведения");
        case QMessageBox::Question:
            return QStringLiteral("Вопрос");
        case QMessageBox::NoIcon:
            break;
    }
    return QString();
}

}  // namespace

void ShowMessageBox(QWidget* pOwner, const std::string& strCaption, const std::string& strText,
                    QMessageBox::Icon eIcon) {
    QMessageBox box(eIcon, QString::fromStdString(strCaption), QString(), QMessageBox::Ok, pOwner);
    // A text may carry a file name from the archive: it is shown as it stands, never read as
    // markup (which could load images or links named by the archive).
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(strText));
    if (auto* pIcon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        pIcon->setAccessibleName(IconName(eIcon));
    }
    box.exec();
}
