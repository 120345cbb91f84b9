#include "message_box.h"

#include <QLabel>
#include <QPushButton>

#include "../run_texts.h"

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

void NameIcon(QMessageBox& box) {
    if (auto* pIcon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        pIcon->setAccessibleName(IconName(box.icon()));
    }
}

}  // namespace

void ShowMessageBox(QWidget* pOwner, const std::string& strCaption, const std::string& strText,
                    QMessageBox::Icon eIcon) {
    QMessageBox box(eIcon, QString::fromStdString(strCaption), QString(), QMessageBox::Ok, pOwner);
    // A text may carry a file name from the archive: it is shown as it stands, never read as
    // markup (which could load images or links named by the archive).
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(strText));
    NameIcon(box);
    box.exec();
}

QMessageBox* OpenStopQuestion(QWidget* pOwner, const std::string& strCaption,
                              const std::function<void(bool bStop)>& fnAnswered) {
    auto* pBox =
        new QMessageBox(QMessageBox::Question, QString::fromStdString(strCaption),
                        QString::fromUtf8(kTextStopQuestion), QMessageBox::NoButton, pOwner);
    pBox->setTextFormat(Qt::PlainText);
    QPushButton* pStop =
        pBox->addButton(QString::fromUtf8(kTextStopAnswer), QMessageBox::AcceptRole);
    QPushButton* pGoOn =
        pBox->addButton(QString::fromUtf8(kTextGoOnAnswer), QMessageBox::RejectRole);
    pBox->setDefaultButton(pStop);
    pBox->setEscapeButton(pGoOn);
    NameIcon(*pBox);
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    // Closed any other way (the close box, the owner going away), it goes on, as Esc does.
    QObject::connect(pBox, &QMessageBox::finished, pBox,
                     [pBox, pStop, fnAnswered] { fnAnswered(pBox->clickedButton() == pStop); });
    pBox->setWindowModality(Qt::ApplicationModal);
    pBox->show();
    return pBox;
}
