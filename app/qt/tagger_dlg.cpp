#include "tagger_dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "../../platform/file_exception.h"
#include "../../tagger/run_control.h"
#include "../../tagger/tagging.h"
#include "../dialog_template.h"
#include "../icon_origin.h"
#include "../run_texts.h"
#include "gui_thread.h"
#include "message_box.h"
#include "resources.h"
#include "tagger_app.h"

namespace {

constexpr const char* kTextFailedCommand = "Ошибка: ";
// The framework's standard help command.
constexpr int kIdHelp = 0xE146;
constexpr Qt::WindowStates kRefusedStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// What a screen reader says for the picture.
constexpr const char* kPictureName = "Тромбон над ночным городом";
constexpr char kLatinAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// How often a run's progress is shown: often enough to see it move, seldom enough to cost nothing.
constexpr int kProgressIntervalMs = 250;

QString FromUtf8(std::string_view str) {
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

// Input that could give a command: dropped while one is under way.
bool IsUserInput(QEvent::Type eType) {
    switch (eType) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// What ends the program and so, during a run, asks whether to stop it: Esc, and the mouse on
// «Выход». The close box arrives as a close event, which is no input.
bool AsksToStop(const QObject* pWatched, const QEvent* pEvent, const QAbstractButton* pCancel) {
    switch (pEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return static_cast<const QKeyEvent*>(pEvent)->key() == Qt::Key_Escape &&
                   static_cast<const QKeyEvent*>(pEvent)->modifiers() == Qt::NoModifier;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return pWatched == pCancel;
        default:
            return false;
    }
}

QRect ToQRect(const CDialogRect& rect) { return QRect(rect.x, rect.y, rect.cx, rect.cy); }

// The template's face is a Windows font; here the platform's sans in the template's size
// stands in for it.
QFont TemplateFont(const CDialogTemplate& dlgTemplate) {
    QFont font(QStringLiteral("Sans Serif"), dlgTemplate.nFontPoints);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

CTaggerDlg::CTaggerDlg(QWidget* pParent)
    : QDialog(pParent,
              // A window of its own with a taskbar entry, a caption, a window menu and a close box
              // only: no minimise, no maximise.
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_icon(LoadAppIcon(IDR_MAINFRAME)),
      m_pProgressTimer(new QTimer(this)) {
    CreateControls();
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] { ShowProgress(); });
}

void CTaggerDlg::CreateControls() {
    const CDialogTemplate& dlgTemplate = MainDialogTemplate();
    setObjectName(QStringLiteral("IDD_MAIN_DIALOG"));
    setWindowTitle(FromUtf8(dlgTemplate.strCaption));
    setFont(TemplateFont(dlgTemplate));
    const QFontMetrics metrics(font());
    const CBaseUnits units =
        DialogBaseUnits(metrics.horizontalAdvance(QLatin1String(kLatinAlphabet)), metrics.height());
    m_fixedSize = ToQRect(DialogUnitsToPixels(dlgTemplate.rect, units)).size();
    // Created in template order, so the focus chain is the tab order.
    for (const CControlTemplate& control : dlgTemplate.controls) {
        const QRect rect = ToQRect(DialogUnitsToPixels(control.rect, units));
        switch (control.eKind) {
            case EControlKind::defPushButton:
            case EControlKind::pushButton: {
                auto* pButton = new QPushButton(FromUtf8(control.strText), this);
                pButton->setObjectName(QStringLiteral("control%1").arg(control.nId));
                pButton->setAutoDefault(true);
                pButton->setDefault(control.eKind == EControlKind::defPushButton);
                pButton->setGeometry(rect);
                const int nId = control.nId;
                connect(pButton, &QPushButton::clicked, this, [this, nId] { OnCommand(nId); });
                break;
            }
            case EControlKind::bitmapStatic: {
                // A bitmap static takes the size of its bitmap.
                auto* pPicture = new QLabel(this);
                const QPixmap bitmap = LoadBitmap(control.nImageId);
                pPicture->setPixmap(bitmap);
                pPicture->setAccessibleName(QString::fromUtf8(kPictureName));
                pPicture->setGeometry(QRect(rect.topLeft(), bitmap.size()));
                break;
            }
            case EControlKind::textStatic: {
                auto* pText = new QLabel(FromUtf8(control.strText), this);
                m_pHint = pText;
                m_strHint = pText->text();
                pText->setTextFormat(Qt::PlainText);
                pText->setWordWrap(true);
                pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                // The template's two lines hold the hint in its own font only; another font
                // (Noto Sans is wider, Liberation Sans and Cantarell have more leading) may need
                // more. The hint keeps its width and place and grows downwards by what the
                // font needs, and the dialog with it.
                const int nNeeded =
                    std::max(pText->heightForWidth(rect.width()),
                             metrics
                                 .boundingRect(QRect(0, 0, rect.width(), QWIDGETSIZE_MAX),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                               pText->text())
                                 .height());
                const int nGrowth = std::max(0, nNeeded - rect.height());
                pText->setGeometry(rect.adjusted(0, 0, 0, nGrowth));
                m_fixedSize.rheight() += nGrowth;
                break;
            }
        }
    }
    setFixedSize(m_fixedSize);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland compositor that maximises a window (by the title bar's button that the
        // toolkit draws there, or by a key of the desktop) requires the configured size,
        // whatever the window's limits, and ends a client that sends another. So the window may
        // take that size for the moment it takes to ask to be restored (changeEvent); in any
        // other state it keeps its own (resizeEvent).
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

QAbstractButton* CTaggerDlg::Button(int nId) const {
    return findChild<QAbstractButton*>(QStringLiteral("control%1").arg(nId));
}

int CTaggerDlg::DoModal() {
    OnInitDialog();
    CentreOnPrimaryScreen();
    return exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CTaggerDlg::CentreOnPrimaryScreen() {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr) {
        return;
    }
    // The client area is what is centred: the frame's size is the window manager's and unknown
    // until the window is shown.
    QRect rect(QPoint(), size());
    rect.moveCenter(pScreen->availableGeometry().center());
    setGeometry(rect);
}

bool CTaggerDlg::OnInitDialog() {
    setWindowIcon(m_icon);
    // The first tab stop takes the focus, so Enter at once starts a run.
    if (QAbstractButton* pFirst = Button(kIdOk)) {
        pFirst->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

void CTaggerDlg::OnCommand(int nId) {
    // One command at a time, with its boxes: what arrives meanwhile (a second Enter, F1, an
    // accessibility action, a queued event) is dropped, not kept for later. Only ending the
    // program is heard during a run: it asks whether to stop the run.
    if (m_bCommandInProgress) {
        if (nId == kIdCancel) AskToStop();
        return;
    }
    m_bCommandInProgress = true;
    qApp->installEventFilter(this);
    const auto done = qScopeGuard([this] {
        qApp->removeEventFilter(this);
        m_bCommandInProgress = false;
    });
    try {
        if (nId == kIdOk) {
            OnOK();
        } else if (nId == kIdCancel) {
            OnCancel();
        } else if (nId == kIdHelp) {
            g_theApp.OnHelp();
        }
    } catch (const CFileException& e) {
        g_theApp.DoMessageBox(DescribeFileException(e), QMessageBox::Critical);
    } catch (const std::exception& e) {
        // Nothing may unwind through the toolkit's event loop; any other failure is reported
        // the same way.
        g_theApp.DoMessageBox(kTextFailedCommand + std::string(e.what()), QMessageBox::Critical);
    }
    // The user stopped the run to end the program: it ends as «Выход» ends it.
    if (m_bStopChosen) OnCancel();
}

void CTaggerDlg::accept() { OnCommand(kIdOk); }

void CTaggerDlg::reject() { OnCommand(kIdCancel); }

bool CTaggerDlg::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // Input meant for this dialog while a command is under way; the command's boxes are windows
    // of their own and keep theirs.
    if (m_bCommandInProgress && IsUserInput(pEvent->type()) && pWatched->isWidgetType() &&
        static_cast<QWidget*>(pWatched)->window() == this &&
        !(m_bRunInProgress && AsksToStop(pWatched, pEvent, Button(kIdCancel)))) {
        return true;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void CTaggerDlg::OnOK() {
    // The run works on a thread of its own, so that the dialog keeps drawing itself and
    // answering the desktop; its boxes come back to this thread, one at a time. The dialog stays
    // open for further runs.
    setCursor(Qt::WaitCursor);
    m_bStopChosen = false;
    ClearStopRequest();
    // No run is under way yet: the figures start from nothing, not from the previous run's.
    ResetRunProgress();
    m_bRunInProgress = true;
    ShowProgress();
    m_pProgressTimer->start(kProgressIntervalMs);
    const auto done = qScopeGuard([this] {
        m_pProgressTimer->stop();
        m_bRunInProgress = false;
        // Never left open over a run that has ended (it cannot, as its boxes wait for it; a
        // question closed this way goes on, which here means nothing).
        if (m_pStopQuestion) m_pStopQuestion->reject();
        ShowHint(m_strHint);
        m_launcherEntry.Clear();
        unsetCursor();
    });
    RunOffGuiThread([] { TagArchive(); });
}

void CTaggerDlg::ShowHint(const QString& strText) {
    if (m_pHint == nullptr || m_pHint->text() == strText) return;
    m_pHint->setText(strText);
    // The hint has no name of its own: its text is its name, and a screen reader hears the change.
    QAccessibleEvent event(m_pHint, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CTaggerDlg::ShowProgress() {
    const SRunProgress progress = RunProgress();
    ShowHint(FromUtf8(RunProgressText(progress.nTracks, progress.nAlbums)));
    m_launcherEntry.ShowCount(progress.nTracks);
}

void CTaggerDlg::AskToStop() {
    // A box of the run answers its own keys (Esc on "File not found :(" is that box's OK).
    const QWidget* pModal = QApplication::activeModalWidget();
    if (!m_bRunInProgress || m_pStopQuestion || m_bStopChosen ||
        (pModal != nullptr && pModal != this)) {
        return;
    }
    m_pStopQuestion = OpenStopQuestion(this, g_theApp.Title(), [this](bool bStop) {
        m_pStopQuestion = nullptr;
        if (bStop && m_bRunInProgress) {
            m_bStopChosen = true;
            RequestStop();
        }
    });
}

bool CTaggerDlg::MayShowRunBox(const std::string& strText) {
    while (m_pStopQuestion) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // The run may have ended while the question was open, its completion box waiting: a stop
    // then ends the program without it. What the run found before (a "File not found :(") is
    // still shown.
    return !(m_bStopChosen && (strText == kTextTagsWritten || strText == kTextTagsFailed));
}

void CTaggerDlg::OnCancel() { QDialog::reject(); }

void CTaggerDlg::paintEvent(QPaintEvent* pEvent) { OnPaint(pEvent); }

void CTaggerDlg::OnPaint(QPaintEvent* pEvent) {
    if (!isMinimized()) {
        QDialog::paintEvent(pEvent);
        return;
    }
    QPainter dc(this);
    dc.fillRect(rect(), palette().window());
    const int nIcon = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const CIconOrigin origin = MinimizedIconOrigin(width(), height(), nIcon, nIcon);
    m_icon.paint(&dc, QRect(origin.x, origin.y, nIcon, nIcon));
}

void CTaggerDlg::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->key() == Qt::Key_F1) {
        // F1 alone asks for help; with Shift, Ctrl or Alt it does nothing.
        if ((pEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
            0) {
            OnCommand(kIdHelp);
        }
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CTaggerDlg::changeEvent(QEvent* pEvent) {
    QDialog::changeEvent(pEvent);
    // A fixed dialog has nothing to show maximised or full screen: whoever asked for it (a window
    // manager's menu, a key of the desktop), it goes back to its own size.
    if (pEvent->type() == QEvent::WindowStateChange && (windowState() & kRefusedStates) != 0) {
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~kRefusedStates); });
    }
}

void CTaggerDlg::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    if (size() != m_fixedSize && (windowState() & kRefusedStates) == 0) {
        QTimer::singleShot(0, this, [this] {
            if ((windowState() & kRefusedStates) == 0) resize(m_fixedSize);
        });
    }
}

bool CTaggerDlg::event(QEvent* pEvent) {
    const bool bResult = QDialog::event(pEvent);
    if (pEvent->type() == QEvent::Show && !m_bFrameCentred) {
        // The window manager frames the window a moment after it is shown, and says so without
        // moving it: look for the frame every 50 ms for 10 s (a busy, slow machine's window
        // manager may take seconds).
        auto* pTimer = new QTimer(this);
        int nTries = 0;
        connect(pTimer, &QTimer::timeout, this, [this, pTimer, nTries]() mutable {
            CentreFrameOnce();
            if (m_bFrameCentred || ++nTries == 200) pTimer->deleteLater();
        });
        pTimer->start(50);
    }
    return bResult;
}

void CTaggerDlg::CentreFrameOnce() {
    // The window manager's frame is known only once the window is shown; then the frame, not the
    // client area, is centred, once (the user may move the window afterwards).
    if (m_bFrameCentred || frameGeometry().size() == size()) {
        return;
    }
    m_bFrameCentred = true;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(pScreen->availableGeometry().center());
    move(frame.topLeft());
}
