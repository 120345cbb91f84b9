// The program's message box: modal, owned by the given window, one OK button.
#pragma once

#include <QMessageBox>
#include <functional>
#include <string>

class QWidget;

// Returns when the user has closed the box. Caption and text are UTF-8.
void ShowMessageBox(QWidget* pOwner, const std::string& strCaption, const std::string& strText,
                    QMessageBox::Icon eIcon);

// The question that ending the program asks while a run works, shown and left open: modal to the
// whole application, yet the caller's loop goes on turning (the run's thread may need it). Enter
// gives its first answer (stop), Esc its second (go on); fnAnswered hears which, once, however
// the box is closed, and the box is deleted after.
QMessageBox* OpenStopQuestion(QWidget* pOwner, const std::string& strCaption,
                              const std::function<void(bool bStop)>& fnAnswered);
