/*
 * Builds the program's main window: the drive, folder and file lists, the preview with its size
 * boxes, the move cross, the slide show controls and the menu bar. Each widget gets the object
 * name that other code looks it up by. The constructor builds the controls, then the menus, then
 * rearranges the window for a short scaled screen, points the lists at the start folder and only
 * then wires the few handlers this window answers itself. Every named member must exist once the
 * constructor returns, because other subsystems connect the remaining controls later. A close from
 * the window frame is turned into the closeRequested signal instead of being accepted here.
 */
#include "core/form1.h"

#include "core/context.h"
#include "core/lifecycle.h"
#include "core/selection.h"
#include "core/settingsdialog.h"
#include "pictures/pictures.h"
#include "platform/controls/window.h"
#include "platform/events.h"
#include "platform/units.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kumi {

namespace {

// Sets the object name and returns the same pointer, so a widget can be made, named and stored in
// one expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The button has no parent until a layout or group takes it in.
QPushButton* button(const char* name, const QString& text)
{
    return named(new QPushButton(text), name);
}

Caption* caption(const char* name, const QString& text)
{
    return named(new Caption(text), name);
}

// Separator lines are named Line1, Line2 and so on from n, and the shape picks horizontal or
// vertical.
QFrame* line(int n, QFrame::Shape shape)
{
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("Line%1").arg(n));
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// An empty title gives a frame with no heading.
QGroupBox* group(const QString& title)
{
    auto* box = new QGroupBox(title);
    box->setFlat(false);
    return box;
}

}  // namespace

// The hints give a title bar, a system menu, minimize and close, but no maximize button.
Form1::Form1(Context& ctx)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("操作メニュ           VELDO     "));
    // The order matters: fitShortScreen measures sizeHint, so the controls and menus must exist
    // before it, and wire connects to members that these calls create.
    buildControls(ctx);
    buildMenus();
    fitShortScreen();
    // The lists start on the folder the program was started in; nothing follows from that until
    // the user moves them.
    Drive1->setDriveFor(ctx.startFolder);
    Dir1->setPath(ctx.startFolder);
    File1->setPath(ctx.startFolder);
    wire(ctx);
}

// Creates every control and keeps each one in its member, then lays them out in three columns over
// a path row; twip sizes become pixels through ctx.display.
void Form1::buildControls(Context& ctx)
{
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(central);

    // The colour sample: a strip of 1095 x 86 twips beside the pattern list, showing the sheet's
    // background colour once one is chosen.
    Label11 = named(new Caption(QString(), central), "Label11");
    Label11->setAutoSize(false);
    Label11->setOpaque(false);
    // Twips are turned into pixels per axis, so the strip keeps its size in twips on any screen.
    Label11->setFixedSize(ctx.display.toPixelsX(1095), ctx.display.toPixelsY(86));

    // --- folder and files ---
    Drive1 = named(new DriveList, "Drive1");
    Drive1->setAccessibleName(QStringLiteral("ドライブ"));
    Command10 = button("Command10", QStringLiteral("フォルダー呼出"));
    Dir1 = named(new FolderList, "Dir1");
    Dir1->setAccessibleName(QStringLiteral("フォルダー"));
    // The command column sets the window's height; the lists fill what it leaves them.
    Dir1->setMinimumSize(200, 120);
    // The file list shows only files with the suffixes that pictureFileSuffixes returns.
    File1 = named(new FileList(pictureFileSuffixes()), "File1");
    File1->setAccessibleName(QStringLiteral("画像ファイル"));
    File1->setMinimumSize(200, 120);
    Check2 = named(new QCheckBox(QStringLiteral("表示確認")), "Check2");
    Command7 = button("Command7", QStringLiteral("一覧表示決定"));
    Command7->setDefault(false);
    Label14 = caption("Label14", QStringLiteral("背景"));
    Combo2 = named(new ComboBox, "Combo2");
    Combo2->setAccessibleName(QStringLiteral("背景"));
    Label14->setBuddy(Combo2);

    auto* folderBox = group(QStringLiteral("フォルダー"));
    auto* folderLayout = new QVBoxLayout(folderBox);
    folderLayout->addWidget(Drive1);
    folderLayout->addWidget(Command10);
    // With a stretch of 1, the folder list takes the height that the drive list and the button
    // leave.
    folderLayout->addWidget(Dir1, 1);

    auto* fileBox = group(QStringLiteral("画像ファイル"));
    auto* fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addWidget(File1, 1);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(Check2);
    placeRow->addWidget(Command7, 1);
    fileLayout->addLayout(placeRow);
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(Label14);
    patternRow->addWidget(Combo2, 1);
    patternRow->addWidget(Label11);
    fileLayout->addLayout(patternRow);

    // The folder and the last placed file read as one path: Label5 is put right after Label4.
    Label3 = caption("Label3", QStringLiteral("最終表示ファイル名"));
    auto* pathStrip = new QWidget;
    pathStrip->setObjectName(QStringLiteral("pathStrip"));
    // The strip has no layout of its own, so the minimum height keeps the row from collapsing
    // around the two labels.
    pathStrip->setMinimumHeight(20);
    Label4 = named(new Caption(QString(), pathStrip), "Label4");
    Label5 = named(new Caption(QString(), pathStrip), "Label5");
    // Both labels start at x 0, 2 pixels down; no layout moves them, so Label5's place beside
    // Label4 must be set by code.
    Label4->move(0, 2);
    Label5->move(0, 2);
    // These labels read out their value (the folder, the file); what it is goes in the
    // description.
    Label4->setAccessibleDescription(QStringLiteral("フォルダー名"));
    Label5->setAccessibleDescription(QStringLiteral("ファイル名"));

    // --- picture commands ---
    Label12 = caption("Label12", QStringLiteral("写真表示メニュ"));
    Label9 = caption("Label9", QStringLiteral("縦"));
    // The boxes start at 4800 by 3600, the same as the 4800x3600 row that m21 starts checked on.
    Text2 = named(new QLineEdit(QStringLiteral("3600")), "Text2");
    Text2->setAccessibleName(QStringLiteral("縦"));
    Label9->setBuddy(Text2);
    Label8 = caption("Label8", QStringLiteral("横"));
    Text1 = named(new QLineEdit(QStringLiteral("4800")), "Text1");
    Text1->setAccessibleName(QStringLiteral("横"));
    Label8->setBuddy(Text1);
    // Both edits are capped at 70 pixels wide.
    for (QLineEdit* edit : {Text1, Text2}) edit->setMaximumWidth(70);
    Command6 = button("Command6", QStringLiteral("表示消去"));
    Command9 = button("Command9", QStringLiteral("全消去"));
    Command8 = button("Command8", QStringLiteral("１枚拡大"));
    Label1 = caption("Label1", QStringLiteral("表示番号"));
    Label2 = caption("Label2", QString());
    Label2->setAccessibleDescription(QStringLiteral("表示番号"));
    Label2->setMinimumWidth(40);
    Label2->setAutoSize(false);
    Label2->setBorderStyle(1);

    // The preview is sized by code inside a box of 2664 x 1993 twips.
    auto* previewBox = new QWidget;
    previewBox->setObjectName(QStringLiteral("previewBox"));
    // The box is the twips area plus 2 pixels each way, and the image inside is resized to the box
    // less those 2 pixels.
    previewBox->setFixedSize(ctx.display.toPixelsX(2664) + 2, ctx.display.toPixelsY(1993) + 2);
    // The name keeps the indexed form "Imagex(0)", which lookups by name must match exactly.
    Imagex0 = named(new ImageBox(previewBox), "Imagex(0)");
    Imagex0->setAccessibleName(QStringLiteral("プレビュー"));
    Imagex0->setStretch(true);
    Imagex0->resize(previewBox->size() - QSize(2, 2));

    auto* pictureBox = group(QString());
    auto* pictureLayout = new QGridLayout(pictureBox);
    // Rows from the top: the heading, the preview across all four columns, the number row, the
    // size row and the erase row.
    pictureLayout->addWidget(Label12, 0, 0, 1, 4);
    pictureLayout->addWidget(previewBox, 1, 0, 1, 4, Qt::AlignHCenter);
    pictureLayout->addWidget(Label1, 2, 0);
    pictureLayout->addWidget(Label2, 2, 1);
    pictureLayout->addWidget(Command8, 2, 2, 1, 2);
    pictureLayout->addWidget(Label8, 3, 0);
    pictureLayout->addWidget(Text1, 3, 1);
    pictureLayout->addWidget(Label9, 3, 2, Qt::AlignRight);
    pictureLayout->addWidget(Text2, 3, 3);
    pictureLayout->addWidget(Command6, 4, 0, 1, 2);
    pictureLayout->addWidget(Command9, 4, 2, 1, 2);

    // --- moving: two options above a cross of buttons, "原点" at its upper left ---
    Label13 = caption("Label13", QStringLiteral("写真配置移動"));
    Check3 = named(new QCheckBox(QStringLiteral("全画像移動")), "Check3");
    Check1 = named(new QCheckBox(QStringLiteral("高速移動")), "Check1");
    Command5 = button("Command5", QStringLiteral("原点"));
    Command3 = button("Command3", QStringLiteral("上移動"));
    Command2 = button("Command2", QStringLiteral("左移動"));
    Command1 = button("Command1", QStringLiteral("右移動"));
    Command4 = button("Command4", QStringLiteral("下移動"));
    auto* moveBox = group(QString());
    auto* moveLayout = new QGridLayout(moveBox);
    moveLayout->addWidget(Label13, 0, 0, 1, 3);
    moveLayout->addWidget(Check3, 1, 0, 1, 2);
    moveLayout->addWidget(Check1, 1, 2);
    // Up sits in row 2 and down in row 4 of column 1, with left and right in row 3, so the four
    // directions form the cross.
    moveLayout->addWidget(Command5, 2, 0);
    moveLayout->addWidget(Command3, 2, 1);
    moveLayout->addWidget(Command2, 3, 0);
    moveLayout->addWidget(Command1, 3, 2);
    moveLayout->addWidget(Command4, 4, 1);

    // --- slide show and the single picture save ---
    Label10 = caption("Label10", QStringLiteral("スライド時間(秒)"));
    Combo1 = named(new ComboBox, "Combo1");
    Combo1->setAccessibleName(QStringLiteral("スライド時間(秒)"));
    Label10->setBuddy(Combo1);
    Command11 = button("Command11", QStringLiteral("スライド終了"));
    Command12 = button("Command12", QStringLiteral("1枚変形画像保存"));
    auto* showBox = group(QString());
    auto* showLayout = new QGridLayout(showBox);
    showLayout->addWidget(Label10, 0, 0);
    showLayout->addWidget(Combo1, 0, 1);
    showLayout->addWidget(Command11, 1, 0, 1, 2);
    showLayout->addWidget(Command12, 2, 0, 1, 2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The interval is 10000 ms, ten seconds; the timer is made here with this window as parent and
    // is not started.
    Timer1->setInterval(10000);

    // Work surfaces used while rendering cells; never seen.
    Image1 = named(new ImageBox(central), "Image1");
    Image1->setStretch(true);
    // Hidden but parented to the central widget, so they live as long as the window does.
    Image1->hide();
    Picture2 = named(new PictureBox(central), "Picture2");
    Picture2->hide();

    for (int n = 1; n <= 11; ++n) Line[n] = line(n, n <= 6 ? QFrame::HLine : QFrame::VLine);

    // --- arrangement: folders | files | commands ---
    folderColumn_ = new QVBoxLayout;
    folderColumn_->addWidget(folderBox, 1);
    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(fileBox, 1);
    commandColumn_ = new QVBoxLayout;
    commandColumn_->addWidget(pictureBox);
    // Line[1] sits between the picture group and the move group; fitShortScreen takes both out of
    // this column together.
    commandColumn_->addWidget(Line[1]);
    commandColumn_->addWidget(moveBox);
    commandColumn_->addWidget(Line[2]);
    commandColumn_->addWidget(showBox);
    // The stretch keeps the groups at the top when the column is taller than they need.
    commandColumn_->addStretch(1);

    auto* columns = new QHBoxLayout;
    // The folder and file columns share spare width equally, while the command column keeps its
    // natural width.
    columns->addLayout(folderColumn_, 1);
    columns->addWidget(Line[7]);
    columns->addLayout(fileColumn, 1);
    columns->addWidget(Line[8]);
    columns->addLayout(commandColumn_);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Label3);
    pathRow->addWidget(pathStrip, 1);

    auto* outer = new QVBoxLayout(central);
    outer->addLayout(columns, 1);
    outer->addWidget(Line[3]);
    outer->addLayout(pathRow);
    // The remaining lines frame nothing on this layout but stay, hidden, for whoever looks
    // them up by name.
    for (int n : {4, 5, 6, 9, 10, 11}) {
        // Reparented to the central widget, so they are destroyed with the window even though no
        // layout holds them.
        Line[n]->setParent(central);
        Line[n]->hide();
    }
}

// Builds the menu bar in this order: ファイル, 見出し, サイズ, スライドショー, two textless entries, then オプション;
// each MenuArray is given a name, the menu it fills and its item texts.
void Form1::buildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* file = f11 = bar->addMenu(QStringLiteral("ファイル"));
    file->setObjectName(QStringLiteral("f11"));
    // The object name uses the indexed form "f11(0)", which lookups must match.
    f11_0 = file->addAction(QStringLiteral("閉じる"));
    f11_0->setObjectName(QStringLiteral("f11(0)"));
    file->addSeparator();
    savejpg11 = file->addAction(QStringLiteral("保存（組写真JPG形式）"));
    savejpg11->setObjectName(QStringLiteral("savejpg11"));
    file->addSeparator();
    albumsave1 = file->addAction(QStringLiteral("保存（組写真Bmp形式）"));
    albumsave1->setObjectName(QStringLiteral("albumsave1"));
    file->addSeparator();
    QMenu* clip = file->addMenu(QStringLiteral("クリップボードへ転送"));
    clip11 = new MenuArray(QStringLiteral("clip11"), clip,
                           {QStringLiteral("組写真一覧から"), QStringLiteral("一枚画像"),
                            QStringLiteral("組み写真一覧画面")},
                           true, this);
    clip2 = file->addAction(QStringLiteral("クリップボードから一枚画像フォームへ取込み"));
    clip2->setObjectName(QStringLiteral("clip2"));

    QMenu* captions = bar->addMenu(QStringLiteral("  見出し"));
    m11 = new MenuArray(QStringLiteral("m11"), captions,
                        {QStringLiteral("見出しなし"), QStringLiteral("ファイル名"),
                         QStringLiteral("フォルダー+ファイル名"), QStringLiteral("作成日時"),
                         QStringLiteral("ファイルサイズ"), QStringLiteral("表示NO"),
                         QStringLiteral("全見出し非表示")},
                        true, this);
    captions->addSeparator();
    m11x = captions->addAction(QStringLiteral("全見出し呼出"));
    m11x->setObjectName(QStringLiteral("m11x"));
    captions->addSeparator();
    QMenu* album = captions->addMenu(QStringLiteral("アルバム見出"));
    al11 = new MenuArray(
        QStringLiteral("al11"), album,
        {QStringLiteral("無し"), QStringLiteral("有り"), QStringLiteral("表示内容設定")}, true,
        this);
    // The third album item alone is made not checkable.
    al11->item(2)->setCheckable(false);
    captions->addSeparator();
    QMenu* background = captions->addMenu(QStringLiteral("背景色"));
    m121 = new MenuArray(QStringLiteral("m121"), background,
                         {QStringLiteral("背景色設定"), QStringLiteral("背景色無し")}, true, this);
    captions->addSeparator();
    QMenu* frame = captions->addMenu(QStringLiteral("見出し枠"));
    m131 = new MenuArray(QStringLiteral("m131"), frame,
                         {QStringLiteral("枠有り"), QStringLiteral("枠無し")}, true, this);
    captions->addSeparator();
    QMenu* fontSize = captions->addMenu(QStringLiteral("フォント(文字）サイズ"));
    m141 = new MenuArray(QStringLiteral("m141"), fontSize,
                         {QStringLiteral("標準"), QStringLiteral("中"), QStringLiteral("大")}, true,
                         this);

    QMenu* size = bar->addMenu(QStringLiteral("  サイズ"));
    // Each row reads width x height in twips; the fourth, 4800x3600, matches the starting values
    // of Text1 and Text2.
    m21 = new MenuArray(
        QStringLiteral("m21"), size,
        {QStringLiteral("2000x1500"), QStringLiteral("2800x2100"), QStringLiteral("3600x2700"),
         QStringLiteral("4800x3600"), QStringLiteral("7200x5400"), QStringLiteral("9600x7200"),
         QStringLiteral("10800x8100"), QStringLiteral("12000x9000")},
        true, this);
    size->addSeparator();
    QMenu* sheetWidth = size->addMenu(QStringLiteral("組み写真一覧台紙幅"));
    scwid11 = new MenuArray(QStringLiteral("scwid11"), sheetWidth,
                            {QStringLiteral("画面幅と同一"), QStringLiteral("画面幅の１．２倍"),
                             QStringLiteral("画面幅の１．５倍"), QStringLiteral("画面幅の２倍"),
                             QStringLiteral("画面幅の３倍")},
                            true, this);
    size->addSeparator();
    QMenu* spacing = size->addMenu(QStringLiteral("横幅間隔"));
    m221 =
        new MenuArray(QStringLiteral("m221"), spacing,
                      {QStringLiteral("各写真幅に合わせる"), QStringLiteral("等間隔")}, true, this);

    QMenu* slides = bar->addMenu(QStringLiteral("  スライドショー（1枚表示）"));
    slides->setObjectName(QStringLiteral("m3"));
    m31 = new MenuArray(
        QStringLiteral("m31"), slides,
        {QStringLiteral("開始（昇順）"), QStringLiteral("開始（降順）"), QStringLiteral("終了")},
        true, this);

    emptyMenu1 = bar->addAction(QString());
    emptyMenu1->setObjectName(QStringLiteral("emptyMenu1"));
    emptyMenu1->setEnabled(false);
    emptyMenu2 = bar->addAction(QString());
    emptyMenu2->setObjectName(QStringLiteral("emptyMenu2"));

    QMenu* options = bar->addMenu(QStringLiteral("オプション "));
    QMenu* pictureFrame = options->addMenu(QStringLiteral("画像枠"));
    m711 = new MenuArray(QStringLiteral("m711"), pictureFrame,
                         {QStringLiteral("縁無"), QStringLiteral("縁有")}, true, this);
    m72 = options->addAction(QStringLiteral("背景色"));
    m72->setObjectName(QStringLiteral("m72"));
    QMenu* remarks = options->addMenu(QStringLiteral("一枚画像表示備考"));
    m731 = new MenuArray(
        QStringLiteral("m731"), remarks,
        {QStringLiteral("備考無"), QStringLiteral("備考有"), QStringLiteral("画像NOのみ")}, true,
        this);
    QMenu* viewerSize = options->addMenu(QStringLiteral("一枚表示画像サイズ"));
    shows11 =
        new MenuArray(QStringLiteral("shows11"), viewerSize,
                      {QStringLiteral("最大表示（タスクバー表示有り）"), QStringLiteral("最大表示"),
                       QStringLiteral("実画像サイズ"), QStringLiteral("中間サイズ"),
                       QStringLiteral("小サイズ"), QStringLiteral("自由サイズ（右ドラッグ）")},
                      true, this);
    deteil1 = options->addAction(QStringLiteral("詳細設定"));
    deteil1->setObjectName(QStringLiteral("deteil1"));

    // The marks the program starts with.
    m11->check(0);
    al11->check(0);
    m121->check(0);
    m131->check(0);
    m141->check(0);
    m21->check(3);
    scwid11->check(0);
    m221->check(0);
    m711->check(1);
    m731->check(2);
    shows11->check(0);
}

void Form1::fitShortScreen()
{
    // Scaled far enough (1.75 or 2 on a screen 1080 pixels high), the commands' column makes the
    // window taller than the screen's free area. The move cross then stands under the folder
    // list, so the window fits; a screen at its own scale keeps the window as it always was.
    const QScreen* shown = screen();
    // With no screen yet, or a ratio of 1 or less, the layout stays as built.
    if (!shown || shown->devicePixelRatio() <= 1.0) return;
    // sizeHint covers the client area only, so the frame's height comes off the available height
    // first.
    const int room = shown->availableGeometry().height() - kFrameHeightPx;
    if (sizeHint().height() <= room) return;
    // The move group is Command1's parent, because adding widgets to its grid layout gave them
    // that group box as parent.
    QWidget* moveBox = Command1->parentWidget();
    // With no layout holding it any more, Line[1] would float, so it is taken out and hidden.
    commandColumn_->removeWidget(Line[1]);
    commandColumn_->removeWidget(moveBox);
    Line[1]->hide();
    folderColumn_->addWidget(moveBox);
    // The sizes measured for the first arrangement go, up to the window's own; the lists give
    // up what height the screen still lacks.
    for (QLayout* l = folderColumn_; l; l = qobject_cast<QLayout*>(l->parent())) l->invalidate();
    centralWidget()->updateGeometry();
    const QSize wanted = sizeHint();
    // The height is capped at room but never falls below the minimum: with room 900, wanted 1000
    // and a minimum of 700, the window is 900 tall.
    resize(wanted.width(), std::max(minimumSizeHint().height(), std::min(wanted.height(), room)));
}

// Connects only the key preview, 閉じる, the number label and the 詳細設定 item.
void Form1::wire(Context& ctx)
{
    // The preview object is not stored; this window is its first argument, and each key and shift
    // state it reports is sent on as keyDown.
    new KeyPreview(this, [this](int key, int shift) { emit keyDown(key, shift); });
    // The lambdas hold ctx by reference, so the context must outlive this window's connections.
    connect(this, &Form1::keyDown, this, [&ctx](int key, int) { onWindowKey(ctx, key); });

    connect(f11_0, &QAction::triggered, this, [&ctx] { closeProgram(ctx); });
    connect(Label2, &Caption::captionChanged, this,
            [&ctx](const QString& text) { onSelectionLabelChanged(ctx, text); });
    connect(deteil1, &QAction::triggered, this, [&ctx] { openSettingsDialog(ctx); });
    // The subsystems connect the controls they answer when the composition builds the window
    // (app/composition.cpp).
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The registry unloads the window in answer; its unload handler takes the others along.
    event->ignore();
    // Because the event is ignored, a close from the frame never shuts the window by itself;
    // something connected to closeRequested has to act on it.
    emit closeRequested();
}

}  // namespace kumi
