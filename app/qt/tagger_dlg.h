// The main dialog: picture, hint and the two buttons, laid out from the template at run time.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <string>

#include "launcher_entry.h"

class QAbstractButton;
class QLabel;
class QMessageBox;
class QTimer;

class CTaggerDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTaggerDlg(QWidget* pParent = nullptr);

    // Sets the dialog up, shows it centred and runs it until the Cancel command ends it; gives
    // kIdCancel then.
    int DoModal();

    // The command that a button or key gives; a file exception that escapes it is reported here,
    // and the command counts as done.
    void OnCommand(int nId);

    void accept() override;
    void reject() override;

    // Whether a command (a tagging run with its boxes, a help request) is under way: then the
    // dialog takes no other, however it arrives.
    bool CommandInProgress() const noexcept { return m_bCommandInProgress; }

    // For a box the run asks for (from its thread, through the GUI thread): waits while the stop
    // question is open, the run's thread waiting with it, and gives whether the box is still to
    // be shown: a run the user stopped has no completion box.
    bool MayShowRunBox(const std::string& strText);

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnPaint(QPaintEvent* pEvent);

    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void CreateControls();
    void CentreOnPrimaryScreen();
    void CentreFrameOnce();
    QAbstractButton* Button(int nId) const;
    // While a run works: its progress where the hint stands, heard by a screen reader too.
    void ShowHint(const QString& strText);
    void ShowProgress();
    // The Cancel command during a run: the stop question, once.
    void AskToStop();

    QIcon m_icon;
    QSize m_fixedSize;
    bool m_bCommandInProgress = false;
    bool m_bFrameCentred = false;
    QLabel* m_pHint = nullptr;
    QString m_strHint;
    QTimer* m_pProgressTimer = nullptr;
    CLauncherEntry m_launcherEntry;
    bool m_bRunInProgress = false;
    QPointer<QMessageBox> m_pStopQuestion;
    bool m_bStopChosen = false;
};
