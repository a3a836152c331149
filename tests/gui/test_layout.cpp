// The two templates as built: controls, geometry, order, fonts and glyphs,
// the system menu's stand-in and the About box.
#include "AboutDlg.h"
#include "CEdit.h"
#include "CFileException.h"
#include "CMenu.h"
#include "DialogText.h"
#include "GuiFixture.h"
#include "Messages.h"
#include "SystemCalls.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QTest>
#include <cstdlib>

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void beforeTheFirstPaint();
    void controlsOfTheMainTemplate();
    void tabOrder();
    void dialogFontIsAChineseFace();
    void everyTextHasRealGlyphs();
    void textsFitTheirControls();
    void maximumAndStatusReadWhole();
    void qtFormatsSizesAndDatesInChinese();
    void systemMenuOpensTheAboutBox();
};

namespace {
// One row of the expected template. Rows are in the order GetControls returns, because
// controlsOfTheMainTemplate compares by index. A null pszText means the text is neither compared
// nor collected by AllTexts.
struct CControl {
    int nID;
    const char* pszClass; // Qt class
    const char* pszText;
    int x, y, cx, cy;
};
// The main template: id, kind, text and place in dialog units.
const CControl kMainControls[] = {
    {IDC_FILE_PATH, "QLineEdit", "", 29, 8, 113, 12},
    {IDC_BROWSE, "QPushButton", "浏览", 143, 8, 22, 12},
    {IDC_PASSWORD, "QLineEdit", "", 29, 27, 113, 12},
    {IDC_MASK_TOGGLE, "QPushButton", "暗文", 143, 27, 22, 12},
    {IDC_MAX_LAYERS, "QLineEdit", "1", 141, 44, 15, 12},
    {IDC_MAX_LAYERS_SPIN, "CUpDownWidget", nullptr, 156, 44, 9, 12},
    {IDC_PURPOSE_ENCRYPT, "QRadioButton", "加密", 43, 68, 32, 10},
    {IDC_PURPOSE_DECRYPT, "QRadioButton", "解密", 111, 68, 32, 10},
    {IDC_MODE_PARTIAL, "QRadioButton", "部分操作", 16, 101, 41, 10},
    {IDC_MODE_FULL, "QRadioButton", "全部操作", 16, 120, 41, 10},
    {IDOK, "QPushButton", "确定", 20, 141, 50, 14},
    {IDCANCEL, "QPushButton", "取消", 101, 141, 50, 14},
    {IDC_STATIC, "QLabel", "文件:", 8, 10, 20, 9},
    {IDC_STATIC, "QGroupBox", "操作方式", 7, 85, 59, 52},
    {IDC_MODE_HINT, "QLabel", nullptr, 69, 88, 96, 48},
    {IDC_STATIC, "QLabel", "密码:", 7, 29, 20, 9},
    {IDC_STATUS, "QLabel", nullptr, 9, 46, 61, 8},
    {IDC_STATIC, "QLabel", "允许加密最大层数: ", 71, 46, 69, 8},
    {IDC_STATIC, "QGroupBox", "操作目的", 7, 59, 158, 23},
};

// Converts a rectangle in dialog units to pixels through MapDialogRect. RECT holds edges rather
// than a size, so the width is right - left.
QRect DialogRect(const CDialog& dlg, int x, int y, int cx, int cy) {
    RECT rc{x, y, x + cx, y + cy};
    dlg.MapDialogRect(&rc);
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// Returns the visible text of the widget kinds in the template: edit text, button text, group box
// title or label text. Any other widget gives an empty string.
QString TextOf(QWidget* p) {
    if (auto* e = qobject_cast<QLineEdit*>(p))
        return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(p))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(p))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(p))
        return l->text();
    return QString();
}

// Every text the window, its boxes and the About box can show.
QStringList AllTexts() {
    QStringList texts;
    // Template texts. Rows with a null text, the spin and the labels filled at run time are
    // skipped.
    for (const CControl& c : kMainControls)
        if (c.pszText)
            texts << Q(c.pszText);
    // The program's own strings. "文件加密0123456789层" puts every digit of a status count into one
    // string, so each glyph a count can use is covered.
    const char* const own[] = {
        ZvText::kTitle, ZvText::kCaptionConfirm, ZvText::kCaptionCancel, ZvText::kCaptionResult,
        ZvText::kConfirmEncrypt, ZvText::kConfirmDecrypt, ZvText::kPasswordInUse, ZvText::kNoMatch,
        ZvText::kEncrypted, ZvText::kDecrypted, ZvText::kStatusNone, ZvText::kStatusSelf,
        ZvText::kStatusMissing, ZvText::kStatusPlain, ZvText::kMaxCharsFmt, ZvText::kNotInteger,
        ZvText::kMinMaxIntFmt, ZvText::kPasswordEmpty, ZvText::kPasswordNotGbk,
        ZvText::kTrailerDamaged, ZvText::kLayerLimit, ZvText::kMaxOutOfRange, ZvText::kFileChanged,
        ZvDlgText::kHintPartial, ZvDlgText::kHintFull, ZvDlgText::kMaskHidden,
        ZvDlgText::kMaskShown, ZvDlgText::kBrowseFilter, ZvDlgText::kAboutMenu,
        ZvDlgText::kAboutCaption, ZvDlgText::kAboutVersion, ZvDlgText::kAboutRights,
        ZvDlgText::kAboutHelp1, ZvDlgText::kAboutHelp2,
        // The boxes' buttons, the file dialog's title and the menu's close item.
        "是(&Y)", "否(&N)", "打开", "关闭(&C)\tAlt+F4", "文件加密0123456789层"};
    for (const char* p : own)
        texts << Q(p);
    // Takes the text of each cause from none to endOfFile inclusive, which relies on those causes
    // being consecutive values.
    for (int cause = CFileException::none; cause <= CFileException::endOfFile; ++cause)
        texts << Q(CFileException::CauseText(cause));
    texts << Q(CFileException(CFileException::generic).GetErrorMessage())
          << Q(CMemoryException().GetErrorMessage());
    return texts;
}

// Characters of the texts that the font's own face has no glyph for.
QString Missing(const QFont& font, const QStringList& texts) {
    // QRawFont::fromFont resolves the single face the font maps to. supportsCharacter then checks
    // only that face, so a character drawn only through fallback still counts as missing.
    const QRawFont raw = QRawFont::fromFont(font);
    QString missing;
    for (const QString& text : texts)
        for (char32_t ch : text.toUcs4())
            if (ch >= 0x20 && !raw.supportsCharacter(ch) &&
                !missing.contains(QString::fromUcs4(&ch, 1)))
                missing += QString::fromUcs4(&ch, 1);
    return missing;
}

// Lays the trimmed text out with word wrap at the control's width and a height of 10000, so the
// needed height is never clipped. Trailing blanks, such as the ones after a label's colon, do not
// count. On failure it logs the needed and the available size.
bool FitsWrapped(const QFontMetrics& fm, const QRect& r, const QString& text) {
    const QRect need =
        fm.boundingRect(QRect(0, 0, r.width(), 10000),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.trimmed());
    if (need.width() <= r.width() && need.height() <= r.height())
        return true;
    qWarning("%s needs %dx%d in %dx%d", qPrintable(text), need.width(), need.height(), r.width(),
             r.height());
    return false;
}
} // namespace

void TestLayout::beforeTheFirstPaint() {
    // A command line holding only the program name. The path edit therefore starts empty and the
    // first inspection finds no file.
    const char* argv[] = {"zandrovelkis"};
    AfxSetCommandLine(1, argv);
    // The seam records message boxes; it is deactivated at the end so later cases see none of this
    // one's boxes.
    CMessageBoxSeam::Activate();
    CZandrovelkisDlg dlg;
    AfxGetApp()->m_pMainWnd = &dlg;
    dlg.Create();
    // Until the first paint's inspection the status is the template's.
    QVERIFY(dlg.m_bFirstPaint);
    QCOMPARE(qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_STATUS)->GetSafeWidget())->text(),
             Q("未选择文件"));
    QCOMPARE(dlg.GetSafeWidget()->focusWidget(), dlg.GetDlgItem(IDC_FILE_PATH)->GetSafeWidget());
    // QTRY_VERIFY spins the event loop until the first paint runs. Its inspection of the empty
    // path then shows the same missing-file status as the "empty path" outcome.
    QTRY_VERIFY(!dlg.m_bFirstPaint);
    QCOMPARE(qobject_cast<QLabel*>(dlg.GetDlgItem(IDC_STATUS)->GetSafeWidget())->text(),
             Q("文件不存在"));
    dlg.DestroyWindow();
    // Destroying the dialog must also clear the application's main window pointer that was set
    // above.
    QCOMPARE(AfxGetApp()->m_pMainWnd, nullptr);
    CMessageBoxSeam::Deactivate();
}

void TestLayout::controlsOfTheMainTemplate() {
    CShownDialog d;
    const std::vector<CWnd*> controls = d.dlg.GetControls();
    // The count must match first; the loop pairs controls and rows by index.
    QCOMPARE(controls.size(), std::size(kMainControls));
    for (size_t i = 0; i < controls.size(); ++i) {
        const CControl& c = kMainControls[i];
        QWidget* p = controls[i]->GetSafeWidget();
        // The 1-based position of the control, used as the failure message.
        const QByteArray where = QByteArray::number(int(i + 1));
        QVERIFY2(controls[i]->GetDlgCtrlID() == c.nID, where);
        QVERIFY2(p->inherits(c.pszClass), where);
        QVERIFY2(p->isVisible(), where);
        QVERIFY2(p->geometry() == DialogRect(d.dlg, c.x, c.y, c.cx, c.cy), where);
        if (c.pszText)
            QVERIFY2(TextOf(p) == Q(c.pszText), where);
        // Controls paint their own background: a dialog paint is a real one.
        QVERIFY2(p->autoFillBackground(), where);
    }
    // The whole window is 172 by 162 dialog units, and equal minimum and maximum sizes make it
    // fixed.
    QCOMPARE(d.Window()->size(), DialogRect(d.dlg, 0, 0, 172, 162).size());
    QCOMPARE(d.Window()->minimumSize(), d.Window()->maximumSize());
    // Styles that matter.
    QVERIFY(d.Edit(IDC_MAX_LAYERS)->isReadOnly());
    QVERIFY(!d.Edit(IDC_FILE_PATH)->isReadOnly());
    QVERIFY(qobject_cast<QPushButton*>(d.Widget(IDOK))->isDefault());
    QVERIFY(!qobject_cast<QPushButton*>(d.Widget(IDCANCEL))->isDefault());
    QVERIFY(d.Window()->windowFlags() & Qt::Window);
    QVERIFY(!(d.Window()->windowFlags() & Qt::WindowMinMaxButtonsHint));
    // The first template control is on top: the radio buttons above their group box.
    for (int nID : {IDC_MODE_PARTIAL, IDC_MODE_FULL, IDC_PURPOSE_ENCRYPT, IDC_PURPOSE_DECRYPT})
        QCOMPARE(d.Window()->childAt(d.Widget(nID)->geometry().center()), d.Widget(nID));
    // Two radio groups, each with one checked button.
    d.Click(IDC_MODE_FULL);
    QVERIFY(d.Button(IDC_PURPOSE_ENCRYPT)->isChecked());
    QVERIFY(!d.Button(IDC_MODE_PARTIAL)->isChecked());
    // A static text of 8 dialog units holds exactly one line of the dialog's font.
    const QFontMetrics fm(d.Window()->font());
    // The status height must equal the wrapped height of a one-line status in the dialog's font.
    QCOMPARE(d.Widget(IDC_STATUS)->height(),
             fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, Q("文件未加密")).height());
}

void TestLayout::tabOrder() {
    CShownDialog d;
    // The cycle ends back on the path edit to show that Tab wraps around. Radio buttons and the
    // spin are never reached by Tab.
    const int order[] = {IDC_FILE_PATH,  IDC_BROWSE, IDC_PASSWORD, IDC_MASK_TOGGLE,
                         IDC_MAX_LAYERS, IDOK,       IDCANCEL,     IDC_FILE_PATH};
    d.SetPassword(QStringLiteral("pw")); // OK is a tab stop only while enabled
    // A 60-byte random file, which with the password above enables OK.
    WriteAll(d.folder.File("f"), RandomBytes(60, 1));
    d.SetPath(d.folder.File("f"));
    QVERIFY(d.Enabled(IDOK));
    d.Widget(IDC_FILE_PATH)->setFocus();
    // Focus changes go through the event loop, so the test waits until the path edit really has
    // it.
    QTRY_VERIFY(QApplication::focusWidget() == d.Widget(IDC_FILE_PATH));
    for (size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == d.Widget(order[i]), QByteArray::number(order[i]));
    }
}

void TestLayout::dialogFontIsAChineseFace() {
    CShownDialog d;
    const QFontInfo info(d.Window()->font());
    // Checks the resolved family, not the requested one, against several known Chinese font
    // families.
    QVERIFY2(info.family().contains(QLatin1String("CJK")) || info.family().contains("Sun") ||
                 info.family().contains("WenQuanYi") || info.family().contains("UMing"),
             qPrintable(info.family()));
    QCOMPARE(info.pointSize(), 12);
    CAboutDlg about;
    QVERIFY(about.Create(&d.dlg));
    const QFontInfo aboutInfo(about.GetSafeWidget()->font());
    QCOMPARE(aboutInfo.family(), info.family());
    // The About box uses the same family as the dialog, but at 9 points instead of 12.
    QCOMPARE(aboutInfo.pointSize(), 9);
    about.DestroyWindow();
}

void TestLayout::everyTextHasRealGlyphs() {
    CShownDialog d;
    QStringList texts = AllTexts();
    auto* pEdit = static_cast<CEdit*>(d.dlg.GetDlgItem(IDC_PASSWORD));
    // Adds the password edit's mask character and an asterisk, so both can be drawn.
    texts << QString(QChar(pEdit->GetPasswordChar())) << QStringLiteral("*");
    // The dialog's font, the About box's and the one of the boxes and the file dialog.
    QCOMPARE(Missing(d.Window()->font(), texts), QString());
    QCOMPARE(Missing(QFont(Q("宋体"), 9), texts), QString());
    QCOMPARE(Missing(QApplication::font(), texts), QString());
}

void TestLayout::textsFitTheirControls() {
    CShownDialog d;
    const QFontMetrics fm(d.Window()->font());
    QStyle* pStyle = d.Window()->style();
    // Measures a text against a control's pixel geometry in the dialog's font.
    auto fits = [&](int nID, const QString& text) {
        return FitsWrapped(fm, d.Widget(nID)->geometry(), text);
    };
    QVERIFY(fits(IDC_MODE_HINT, Q(ZvDlgText::kHintPartial)));
    QVERIFY(fits(IDC_MODE_HINT, Q(ZvDlgText::kHintFull)));
    // "文件加密255层" stands for the widest count a status can show.
    for (const char* status : {ZvText::kStatusNone, ZvText::kStatusSelf, ZvText::kStatusMissing,
                               ZvText::kStatusPlain, "文件加密255层"})
        QVERIFY2(fits(IDC_STATUS, Q(status)), status);
    // Each kind is measured its own way. Labels are wrapped to their box. Radio buttons need the
    // indicator, its spacing and the text on one line. Push buttons need the text plus a margin on
    // each side. Group boxes need only their title. Edits and the spin are not checked.
    for (CWnd* pControl : d.dlg.GetControls()) {
        QWidget* p = pControl->GetSafeWidget();
        const QString text = TextOf(p);
        if (qobject_cast<QLabel*>(p)) {
            QVERIFY2(FitsWrapped(fm, p->geometry(), text), qPrintable(text));
        } else if (qobject_cast<QRadioButton*>(p)) {
            const int nNeed = pStyle->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                              pStyle->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) +
                              fm.horizontalAdvance(text);
            QVERIFY2(nNeed <= p->width(), qPrintable(text));
        } else if (qobject_cast<QPushButton*>(p)) {
            QVERIFY2(fm.horizontalAdvance(text) +
                             2 * pStyle->pixelMetric(QStyle::PM_ButtonMargin) <=
                         p->width(),
                     qPrintable(text));
        } else if (qobject_cast<QGroupBox*>(p)) {
            QVERIFY2(fm.horizontalAdvance(text) <= p->width(), qPrintable(text));
        }
    }
    // The About box, in its own font.
    CAboutDlg about;
    QVERIFY(about.Create(&d.dlg));
    const QFontMetrics aboutFm(about.GetSafeWidget()->font());
    for (CWnd* pControl : about.GetControls()) {
        QWidget* p = pControl->GetSafeWidget();
        // Labels that show a pixmap, such as the icon, have no text to fit and are skipped.
        if (auto* pLabel = qobject_cast<QLabel*>(p); pLabel && pLabel->pixmap().isNull())
            QVERIFY2(FitsWrapped(aboutFm, p->geometry(), pLabel->text()),
                     qPrintable(pLabel->text()));
    }
    about.DestroyWindow();
}

void TestLayout::maximumAndStatusReadWhole() {
    CShownDialog d;
    // The widest maximum, the caret after it as after typing: no digit is
    // scrolled out of sight (the caret's distance from the text's start is
    // the whole width of the text).
    QLineEdit* pMax = d.Edit(IDC_MAX_LAYERS);
    // "255" is the widest maximum the field can hold.
    pMax->setText(QStringLiteral("255"));
    pMax->setCursorPosition(3);
    // The edit updates its scroll offset only when it paints, so the caret rectangle is read after
    // a repaint.
    pMax->repaint(); // the edit scrolls its text when it paints
    const int nEnd = pMax->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    pMax->setCursorPosition(0);
    pMax->repaint();
    const int nStart = pMax->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int nText = QFontMetrics(pMax->font()).horizontalAdvance(QStringLiteral("255"));
    // The caret must travel the full width of "255", within one pixel. If the text had scrolled,
    // the distance would be shorter.
    QVERIFY2(std::abs((nEnd - nStart) - nText) <= 1,
             qPrintable(QStringLiteral("caret moved %1 px over a text of %2 px")
                            .arg(nEnd - nStart)
                            .arg(nText)));
    QVERIFY(pMax->font().pointSizeF() >= 6);

    // The status at any count keeps a visible gap before the maximum's label.
    RECT gap{0, 0, 1, 1};
    d.dlg.MapDialogRect(&gap);
    QWidget* pStatus = d.Widget(IDC_STATUS);
    QWidget* pLabel = nullptr;
    // Finds the maximum's label by its text, since it shares IDC_STATIC with other labels.
    for (CWnd* pControl : d.dlg.GetControls())
        if (TextOf(pControl->GetSafeWidget()) == Q(ZvText::kMaxLayersLabel))
            pLabel = pControl->GetSafeWidget();
    QVERIFY(pLabel);
    const QFontMetrics fm(pStatus->font());
    // Checks every count from 1 to 255, because the width of each number depends on its digits.
    for (int n = 1; n <= 255; ++n) {
        const int nRight = pStatus->x() + fm.horizontalAdvance(QString(Q("文件加密%1层")).arg(n));
        QVERIFY2(nRight + gap.right <= pLabel->x(), qPrintable(QString::number(n)));
    }
}

void TestLayout::qtFormatsSizesAndDatesInChinese() {
    // What the file dialog shows in its size and date columns.
    const QLocale system = QLocale::system();
    // The checks below assume the test runs under a Chinese system locale.
    QCOMPARE(system.language(), QLocale::Chinese);
    QCOMPARE(system.formattedDataSize(75), Q("75 字节"));
    const QString date = system.toString(QDate(2026, 12, 16), QLocale::ShortFormat);
    // A short date must not use the English month abbreviation and must contain the year in long
    // or short form.
    QVERIFY2(!date.contains(QStringLiteral("Dec")), qPrintable(date));
    QVERIFY2(date.contains(QStringLiteral("2026")) || date.contains(QStringLiteral("26")),
             qPrintable(date));
}

void TestLayout::systemMenuOpensTheAboutBox() {
    CShownDialog d;
    WriteAll(d.folder.File("f"), RandomBytes(60, 2));
    d.SetPath(d.folder.File("f"));
    d.SetPassword(QStringLiteral("pw"));
    // FALSE asks for the menu as it is, with the About entry already appended, not a reset copy.
    const CMenu* pMenu = d.dlg.GetSystemMenu(FALSE);
    QVERIFY(pMenu);
    const auto& items = pMenu->GetItems();
    QVERIFY(items.size() >= 2);
    // The About entry must be the last item, with a separator directly before it.
    QVERIFY(items[items.size() - 2].nFlags & MF_SEPARATOR);
    QCOMPARE(items.back().nID, IDM_ABOUTBOX);
    QCOMPARE(Q(items.back().strText), Q("关于 Zandrovelkis(&A)..."));

    // The menu and the box are opened twice. Both rounds must record the same texts, which shows
    // the first round left nothing behind.
    QStringList seen[2];
    for (int round = 0; round < 2; ++round) {
        QStringList& texts = seen[round];
        bool bSeparatorBefore = false;
        // The callback runs once the popup appears. It records the menu's last item, then sets up
        // a second callback for the modal About box before choosing that item.
        WhenShown(ActivePopup, [&](QWidget* pWidget) {
            auto* pPopup = qobject_cast<QMenu*>(pWidget);
            if (!pPopup)
                return;
            const QList<QAction*> actions = pPopup->actions();
            bSeparatorBefore = actions.size() >= 2 && actions[actions.size() - 2]->isSeparator();
            texts << actions.back()->text();
            WhenShown(ActiveModal, [&](QWidget* pBox) {
                texts << pBox->windowTitle();
                QList<QLabel*> labels = pBox->findChildren<QLabel*>();
                // Labels are sorted top to bottom, then left to right, so the record follows
                // reading order regardless of creation order.
                std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) {
                    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
                });
                for (QLabel* pLabel : labels) {
                    if (!pLabel->pixmap().isNull())
                        texts << QStringLiteral("icon %1").arg(pLabel->pixmap().width());
                    else
                        texts << pLabel->text();
                }
                texts << (pBox->parentWidget() == d.Window() ? "owned" : "not owned");
                // Records the text of the widget that has focus in the box; the expected list
                // wants the OK button.
                texts << (pBox->focusWidget() ? TextOf(pBox->focusWidget()) : QString());
                // Escape closes the About box, so control returns to the menu's handler and the
                // round can end.
                QTest::keyClick(pBox, Qt::Key_Escape);
            });
            // Chosen as a user does: up from the bottom, Enter.
            QTest::keyClick(pPopup, Qt::Key_Up);
            QTest::keyClick(pPopup, Qt::Key_Return);
        });
        // A right click on a static text is a right click on the dialog.
        QWidget* pLabel = d.Widget(IDC_STATUS);
        // The context menu event is sent to the status label at its local point (2, 2), with the
        // matching global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                                pLabel->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(pLabel, &event);
        Pump();
        // The separator is checked in each round, because the callback overwrites the flag.
        QVERIFY(bSeparatorBefore);
    }
    // The expected list is in recording order: menu item text, box title, the 32-pixel icon, the
    // text labels in reading order, the owner check and the focused button's text.
    const QStringList expected = {
        Q("关于 Zandrovelkis(&A)..."), Q("关于 Zandrovelkis"),     QStringLiteral("icon 32"),
        Q("Zandrovelkis 1.0 版"),      Q(ZvDlgText::kAboutRights), Q(ZvDlgText::kAboutHelp1),
        Q(ZvDlgText::kAboutHelp2),     QStringLiteral("owned"),    Q("确定")};
    QCOMPARE(seen[0], expected);
    QCOMPARE(seen[1], expected);
    // The main dialog comes back as it was.
    QCOMPARE(Q(d.dlg.m_strFile), QString::fromStdString(d.folder.File("f")));
    QCOMPARE(Q(d.dlg.m_strPassword), QStringLiteral("pw"));
    QCOMPARE(d.Status(), Q("文件未加密"));
    QVERIFY(d.Window()->isVisible());
    QVERIFY(CMessageBoxSeam::TakeShown().empty());
}

ZV_GUI_SUITE(TestLayout);
#include "test_layout.moc"
