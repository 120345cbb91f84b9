// The real main dialog's layout from its template, in every font and scale it may meet, its
// embedded images, and its boxes' caption from the name the program was started under.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <cstdio>

#include "../../app/dialog_template.h"
#include "../../app/qt/resources.h"
#include "../../platform/message.h"
#include "../../res/resource.h"
#include "box_watcher.h"
#include "shell_test_support.h"

namespace {

// Reads nSize bytes from nAt as a little-endian unsigned number by walking from the last byte to
// the first. For the bytes 01 00 with nSize 2: i=1 gives 0, and i=0 gives 0<<8|1 = 1. The quint8
// cast keeps a byte above 0x7F from sign-extending. nSize must be at most 4, and nAt+nSize at most
// bytes.size().
std::uint32_t Le(const QByteArray& bytes, int nAt, int nSize) {
    std::uint32_t nValue = 0;
    for (int i = nSize - 1; i >= 0; --i) nValue = nValue << 8 | static_cast<quint8>(bytes[nAt + i]);
    return nValue;
}

}  // namespace

// Every child-prefixed slot skips unless ZT_CHILD is set, and runs in a copy started through
// RunChild. The parent slots set up that copy's name or environment and judge what it prints.
class CShellLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsTheTemplate();
    void embeddedIconAndPictureHaveTheirFormats();
    void captionIsTheExecutablesName_data();
    void captionIsTheExecutablesName();
    void childReportsTitleAndHelpPath();
    void hintIsReadableInEveryFontAndScale_data();
    void hintIsReadableInEveryFontAndScale();
    void childChecksTheLayout();
};

void CShellLayoutTest::layoutFollowsTheTemplate() {
    const CDialogTemplate& dlgTemplate = MainDialogTemplate();
    CTaggerDlg dlg;
    // Without a font that has Cyrillic glyphs every text would show as boxes.
    const QFontMetrics metrics(dlg.font());
    for (QChar c : QStringLiteral("ПрописатьтагиВыходСкопируйте")) QVERIFY(metrics.inFont(c));
    QCOMPARE(dlg.font().pointSize(), dlgTemplate.nFontPoints);

    // The dialog units come from the advance of the 52 Latin letters and the font's height, and
    // every template rectangle below is turned into pixels through them.
    const CBaseUnits units =
        DialogBaseUnits(metrics.horizontalAdvance(
                            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                        metrics.height());
    const CDialogRect size = DialogUnitsToPixels(dlgTemplate.rect, units);
    // The hint may grow downwards by what the system's font needs, and the dialog with it.
    auto* pHint = qobject_cast<QLabel*>(
        dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).at(qsizetype(3)));
    QVERIFY(pHint != nullptr);
    // The growth is the hint's extra height over its template size. For example, a 40-pixel
    // template hint shown 58 pixels high grows by 18, which passes while line spacing is at least
    // 9.
    const int nGrowth =
        pHint->height() - DialogUnitsToPixels(dlgTemplate.controls[3].rect, units).cy;
    QVERIFY(nGrowth >= 0 && nGrowth <= metrics.lineSpacing() * 2);
    // Equal minimum and maximum sizes make the dialog a fixed size: the template size plus the
    // hint's growth.
    QCOMPARE(dlg.minimumSize(), QSize(size.cx, size.cy + nGrowth));
    QCOMPARE(dlg.maximumSize(), QSize(size.cx, size.cy + nGrowth));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("ID3 Editor 4 Zelivar Trombuxiya"));
    // The flags allow a close box and a system menu, but no minimise, maximise or context help
    // button.
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    // The children come in template order, which is the tab order.
    const QList<QWidget*> children = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children.size(), qsizetype(dlgTemplate.controls.size()));
    for (std::size_t i = 0; i < dlgTemplate.controls.size(); ++i) {
        const CControlTemplate& control = dlgTemplate.controls[i];
        QWidget* pWidget = children[qsizetype(i)];
        const CDialogRect rect = DialogUnitsToPixels(control.rect, units);
        QCOMPARE(pWidget->pos(), QPoint(rect.x, rect.y));
        const bool bButton = control.eKind == EControlKind::defPushButton ||
                             control.eKind == EControlKind::pushButton;
        // Only the buttons take focus. The labels and the picture must have Qt::NoFocus.
        QCOMPARE(pWidget->focusPolicy() != Qt::NoFocus, bButton);
        if (bButton) {
            auto* pButton = qobject_cast<QPushButton*>(pWidget);
            QVERIFY(pButton != nullptr);
            QCOMPARE(pButton->text(), Q(control.strText));
            QCOMPARE(pButton->isDefault(), control.eKind == EControlKind::defPushButton);
            QCOMPARE(pWidget->size(), QSize(rect.cx, rect.cy));
        } else if (control.eKind == EControlKind::bitmapStatic) {
            // The picture keeps the bitmap's own 183×74 pixels whatever the dialog units are.
            QCOMPARE(pWidget->size(), QSize(183, 74));
            QCOMPARE(pWidget->accessibleName(), QStringLiteral("Тромбон над ночным городом"));
        } else {
            auto* pLabel = qobject_cast<QLabel*>(pWidget);
            QVERIFY(pLabel != nullptr && pLabel->wordWrap());
            QCOMPARE(pLabel->text(), Q(control.strText));
            QCOMPARE(pLabel->textFormat(), Qt::PlainText);
            // Every plain label is as wide as its template and taller by the same growth.
            QCOMPARE(pWidget->size(), QSize(rect.cx, rect.cy + nGrowth));
        }
    }
    // The focus chain runs from the first child to the second, which the commands test uses when
    // it tabs from the first button to «Выход».
    QCOMPARE(children[0]->nextInFocusChain(), children[1]);
}

void CShellLayoutTest::embeddedIconAndPictureHaveTheirFormats() {
    QFile icon(ResourcePath("icon", IDR_MAINFRAME));
    LoadAppIcon(IDR_MAINFRAME);  // registers the resources
    // The resource file opens only after LoadAppIcon has registered the resources.
    QVERIFY(icon.open(QIODevice::ReadOnly));
    const QByteArray ico = icon.readAll();
    // The ICO header holds the type at offset 2 and the image count at offset 4.
    QCOMPARE(Le(ico, 2, 2), 1u);  // an icon file
    QCOMPARE(Le(ico, 4, 2), 3u);
    const int expected[3][2] = {{32, 4}, {16, 4}, {16, 8}};
    for (int i = 0; i < 3; ++i) {
        // The 16-byte directory entries follow the 6-byte header, and each names its image's byte
        // offset at entry offset 12. For i=2 the entry starts at 38 and the offset is read at 50.
        const int nEntry = 6 + 16 * i;
        const int nImage = int(Le(ico, nEntry + 12, 4));
        QCOMPARE(int(Le(ico, nImage + 4, 4)), expected[i][0]);      // width
        QCOMPARE(int(Le(ico, nImage + 8, 4)), 2 * expected[i][0]);  // height with the mask
        QCOMPARE(int(Le(ico, nImage + 14, 2)), expected[i][1]);     // bits per pixel
        QCOMPARE(int(Le(ico, nImage + 16, 4)), 0);                  // uncompressed
    }
    const QList<QSize> sizes = LoadAppIcon(IDR_MAINFRAME).availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)) && sizes.contains(QSize(16, 16)));

    QFile bitmap(ResourcePath("bitmap", IDB_LOGO));
    QVERIFY(bitmap.open(QIODevice::ReadOnly));
    const QByteArray bmp = bitmap.readAll();
    // The BITMAPINFOHEADER fields are checked: width at 18, height at 22, bits per pixel at 28,
    // compression at 30 and colours used at 46.
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(Le(bmp, 18, 4), 183u);
    QCOMPARE(Le(bmp, 22, 4), 74u);
    QCOMPARE(Le(bmp, 28, 2), 8u);
    QCOMPARE(Le(bmp, 30, 4), 0u);
    QCOMPARE(Le(bmp, 46, 4), 256u);
    const QImage image = LoadBitmap(IDB_LOGO).toImage();
    QCOMPARE(image.size(), QSize(183, 74));

    // The window carries it once the dialog runs.
    CTaggerDlg dlg;
    QList<QSize> shown;
    // The window icon's sizes are read while the dialog runs and must equal LoadAppIcon's list,
    // order included.
    RunModal(dlg, [&] { shown = dlg.windowIcon().availableSizes(); });
    QCOMPARE(shown, sizes);
}

void CShellLayoutTest::captionIsTheExecutablesName_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("link");  // started through this link, if any
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("help");
    // The caption drops a trailing ".exe" and any folder, but keeps a colon. A dot in a folder
    // name is no extension. Started through a link, the caption follows the link's name, while the
    // help path follows the real file it points to.
    QTest::newRow("x") << "x"
                       << ""
                       << "x"
                       << "x.HLP";
    QTest::newRow("x.exe") << "x.exe"
                           << ""
                           << "x"
                           << "x.HLP";
    QTest::newRow("dotted folder") << ".local/bin/zelivar-tagger"
                                   << ""
                                   << "zelivar-tagger"
                                   << ".local/bin/zelivar-tagger.HLP";
    QTest::newRow("colon") << "tag:beta"
                           << ""
                           << "tag:beta"
                           << "tag:beta.HLP";
    QTest::newRow("through a link") << "opt/zelivar-tagger"
                                    << "bin/zt"
                                    << "zt"
                                    << "opt/zelivar-tagger.HLP";
}

// A copy of this very program under another name, asked what caption its boxes carry.
void CShellLayoutTest::captionIsTheExecutablesName() {
    QFETCH(QString, copy);
    QFETCH(QString, link);
    QFETCH(QString, title);
    QFETCH(QString, help);
    QTemporaryDir dir;
    // The copy's path may have folders of its own, as in ".local/bin/zelivar-tagger", so they are
    // created first.
    const QString strCopy = dir.filePath(copy);
    QVERIFY(QDir().mkpath(QFileInfo(strCopy).path()));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), strCopy));
    QString strStart = strCopy;
    if (!link.isEmpty()) {
        strStart = dir.filePath(link);
        QVERIFY(QDir().mkpath(QFileInfo(strStart).path()));
        // QFile::link makes a symbolic link, and the child is started through it.
        QVERIFY(QFile::link(strCopy, strStart));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const SChildRun run = RunChild(strStart, env, "childReportsTitleAndHelpPath");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
    // The trailing "\n" makes the match exact: "caption=x\n" does not match a line
    // "caption=x.exe".
    QVERIFY2(run.strOutput.contains("caption=" + title + "\n"), qPrintable(run.strOutput));
    QVERIFY2(run.strOutput.contains("help=" + dir.filePath(help) + "\n"),
             qPrintable(run.strOutput));
}

void CShellLayoutTest::childReportsTitleAndHelpPath() {
    if (qEnvironmentVariableIsEmpty("ZT_CHILD")) QSKIP("run only in a copy of the program");
    CBoxWatcher watcher;
    // The watcher catches the one box that ShowMessage shows. Its caption and the help path are
    // printed as lines for the parent to match.
    ShowMessage("probe");
    QCOMPARE(watcher.m_boxes.size(), 1u);
    std::printf("caption=%s\nhelp=%s\n", watcher.m_boxes[0].strCaption.toUtf8().constData(),
                g_theApp.HelpFilePath().c_str());
    // Flushing puts the lines into the pipe before the process ends.
    std::fflush(stdout);
}

void CShellLayoutTest::hintIsReadableInEveryFontAndScale_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("scale");  // Qt's scale factor, or "off" at a font DPI
    QTest::addColumn<int>("dpi");
    // Each of the 4 families gets 3 scaled rows and 6 unscaled DPI rows, 36 in all. The dpi column
    // is used only in the rows whose scale is "off".
    for (const char* szFamily : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell"}) {
        for (const char* szScale : {"1", "1.5", "2"})
            QTest::addRow("%s, scale %s", szFamily, szScale) << szFamily << szScale << 96;
        for (int nDpi : {96, 108, 120, 144, 168, 192})
            QTest::addRow("%s, no scaling, %d DPI", szFamily, nDpi) << szFamily << "off" << nDpi;
    }
}

// The real dialog in a process whose system sans font is the given family, as a desktop that
// ships it makes it; a picture of each for the eye lands next to the test.
void CShellLayoutTest::hintIsReadableInEveryFontAndScale() {
    QFETCH(QString, family);
    QFETCH(QString, scale);
    QFETCH(int, dpi);
    if (QStandardPaths::findExecutable("fc-match").isEmpty())
        QSKIP("fontconfig's fc-match is missing");
    QProcess match;
    match.start("fc-match", {"-f", "%{family}", family});
    QVERIFY(match.waitForFinished(kSlowLimitMs));
    // fc-match prints the family list it would pick. If the requested family is not among its
    // comma-separated names, the family is not installed.
    if (!QString::fromUtf8(match.readAllStandardOutput()).split(',').contains(family)) {
        QSKIP(qPrintable(family + " is not installed (scripts/install-deps installs it)"));
    }
    QTemporaryDir dir;
    QFile config(dir.filePath("fonts.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The family first, then whatever the system's own configuration puts after it.
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                                "\"fonts.dtd\">\n<fontconfig>\n"
                                "<alias binding=\"strong\"><family>sans-serif</family>"
                                "<prefer><family>%1</family></prefer></alias>\n"
                                "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                "</fontconfig>\n")
                     .arg(family)
                     .toUtf8());
    config.close();
    // The picture's name comes from the row. "Noto Sans" at scale 1.5 gives
    // hint-noto-sans-x1.5.png, and at 120 DPI unscaled it gives hint-noto-sans-120dpi.png.
    QString strShot = QStringLiteral("hint-%1-%2.png")
                          .arg(family.toLower().replace(' ', '-'),
                               scale == "off" ? QStringLiteral("%1dpi").arg(dpi) : "x" + scale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("FONTCONFIG_FILE", config.fileName());
    env.insert("ZT_SHOT", QCoreApplication::applicationDirPath() + "/" + strShot);
    env.insert("ZT_FAMILY", family);
    // An unscaled row turns high-DPI scaling off and sets the font DPI instead. A scaled row sets
    // Qt's scale factor.
    if (scale == "off") {
        env.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
        env.insert("QT_FONT_DPI", QString::number(dpi));
    } else {
        env.insert("QT_SCALE_FACTOR", scale);
    }
    const SChildRun run =
        RunChild(QCoreApplication::applicationFilePath(), env, "childChecksTheLayout");
    QVERIFY2(run.strFailure.isEmpty(), qPrintable(run.strFailure));
}

// The hint's whole text within its rectangle, nothing overlapping, all inside the dialog.
void CShellLayoutTest::childChecksTheLayout() {
    if (qEnvironmentVariableIsEmpty("ZT_CHILD")) QSKIP("run only in a copy of the program");
    CTaggerDlg dlg;
    QLabel* pHint = nullptr;
    QLabel* pPicture = nullptr;
    // The word-wrapped label is taken as the hint, and any other label as the picture.
    for (QLabel* pLabel : dlg.findChildren<QLabel*>())
        (pLabel->wordWrap() ? pHint : pPicture) = pLabel;
    QVERIFY(pHint != nullptr && pPicture != nullptr);
    // QFontInfo reports the font actually resolved, so matching ZT_FAMILY shows the child's
    // fontconfig file took effect.
    const QString strFamily = QFontInfo(pHint->font()).family();
    QCOMPARE(strFamily, qEnvironmentVariable("ZT_FAMILY"));
    const QRect area = pHint->contentsRect();
    // The rectangle the word-wrapped text needs is laid out inside the hint's contents area, and
    // must fit within it.
    const QRect needed =
        QFontMetrics(pHint->font())
            .boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pHint->text());
    // The font size is printed in pixels if the font was set that way, and otherwise as the
    // resolved point size.
    std::printf("%s %gpt: dialog %dx%d, hint %dx%d needs %dx%d\n", qPrintable(strFamily),
                pHint->font().pixelSize() > 0 ? double(pHint->font().pixelSize())
                                              : QFontInfo(pHint->font()).pointSizeF(),
                dlg.width(), dlg.height(), area.width(), area.height(), needed.width(),
                needed.height());
    std::fflush(stdout);
    // The picture is saved before the checks, so it exists for the eye even when a check fails.
    QVERIFY(dlg.grab().save(qEnvironmentVariable("ZT_SHOT")));
    QVERIFY(area.contains(needed));
    QVERIFY(pHint->heightForWidth(pHint->width()) <= pHint->height());
    const QList<QWidget*> controls = {ButtonOf(dlg, kIdOk), ButtonOf(dlg, kIdCancel), pPicture,
                                      pHint};
    // Each control must lie inside the dialog and meet no other control. Every pair is checked in
    // both orders, and a failure names both controls by their object names.
    for (QWidget* pControl : controls) {
        QVERIFY(dlg.rect().contains(pControl->geometry()));
        for (QWidget* pOther : controls) {
            if (pOther != pControl && pOther->geometry().intersects(pControl->geometry())) {
                QFAIL(qPrintable(pControl->objectName() + " overlaps " + pOther->objectName()));
            }
        }
    }
}

int main(int argc, char** argv) { return RunShellTest<CShellLayoutTest>(argc, argv); }

#include "shell_layout_test.moc"
