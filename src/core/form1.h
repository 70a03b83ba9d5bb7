#pragma once

#include "platform/controls/caption.h"
#include "platform/controls/combobox.h"
#include "platform/controls/imagebox.h"
#include "platform/controls/lists.h"
#include "platform/controls/menuarray.h"
#include "platform/controls/picturebox.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace kumi {

class Context;

// The main control window: the picture folder and files, the sheet commands, the move cross,
// the slide-show time and the whole menu bar. It only builds its controls and connects the
// events core answers itself (Form1::wire); each subsystem connects the controls it answers
// (MainWindow in app/composition.cpp lists them).
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(Context& ctx);

    // Folder and files
    DriveList* Drive1;
    QPushButton* Command10;  // フォルダー呼出
    FolderList* Dir1;
    FileList* File1;
    QCheckBox* Check2;      // 表示確認
    QPushButton* Command7;  // 一覧表示決定
    Caption* Label14;       // 背景
    ComboBox* Combo2;       // background pattern
    Caption* Label3;        // 最終表示ファイル名
    Caption* Label4;        // folder
    Caption* Label5;        // last placed file

    // Picture commands
    Caption* Label12;  // 写真表示メニュ
    Caption* Label9;   // 縦
    QLineEdit* Text2;
    Caption* Label8;  // 横
    QLineEdit* Text1;
    QPushButton* Command6;  // 表示消去
    QPushButton* Command9;  // 全消去
    QPushButton* Command8;  // １枚拡大
    Caption* Label1;        // 表示番号
    Caption* Label2;        // selected picture number
    ImageBox* Imagex0;      // the preview, Imagex(0)

    // Moving
    Caption* Label13;       // 写真配置移動
    QCheckBox* Check3;      // 全画像移動
    QCheckBox* Check1;      // 高速移動
    QPushButton* Command5;  // 原点
    QPushButton* Command3;  // 上移動
    QPushButton* Command2;  // 左移動
    QPushButton* Command1;  // 右移動
    QPushButton* Command4;  // 下移動

    // Slide show and single save
    Caption* Label10;  // スライド時間(秒)
    ComboBox* Combo1;
    QPushButton* Command11;  // スライド終了
    QPushButton* Command12;  // 1枚変形画像保存
    QTimer* Timer1;

    // Work surfaces below the visible area, and decoration
    ImageBox* Image1;
    PictureBox* Picture2;
    Caption* Label11;
    std::array<QFrame*, 12> Line{};  // Line(1) to Line(11)

    // Menus
    QMenu* f11;           // ファイル
    QAction* f11_0;       // 閉じる
    QAction* savejpg11;   // 保存（組写真JPG形式）
    QAction* albumsave1;  // 保存（組写真Bmp形式）
    MenuArray* clip11;
    QAction* clip2;
    MenuArray* m11;
    QAction* m11x;
    MenuArray* al11;
    MenuArray* m121;
    MenuArray* m131;
    MenuArray* m141;
    MenuArray* m21;
    MenuArray* scwid11;
    MenuArray* m221;
    MenuArray* m31;
    QAction* emptyMenu1;
    QAction* emptyMenu2;
    MenuArray* m711;
    QAction* m72;
    MenuArray* m731;
    MenuArray* shows11;
    QAction* deteil1;

signals:
    void closeRequested();
    void keyDown(int keyCode, int shift);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(Context& ctx);
    void buildMenus();
    void fitShortScreen();
    void wire(Context& ctx);

    // The folders' column and the commands' column.
    QVBoxLayout* folderColumn_ = nullptr;
    QVBoxLayout* commandColumn_ = nullptr;
};

}  // namespace kumi
